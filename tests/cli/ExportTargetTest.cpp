// What `pavoke-cli export` does to the place it writes to, with the real
// program as a child process: it adds to a Maildir without touching anything
// else there, refuses what it must not replace, follows links to the file
// they name, and writes straight into pipes and devices. Every run snapshots
// the test's folder before and after, so an unexpected change anywhere shows.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>
#include <vector>

#include "cli/CMaildirExport.h"
#include "tests/cli/CliProcess.h"
#include "tests/cli/TestArchive.h"
#include "tests/support/ReadFile.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

void WriteFile(const fs::path& path, const std::string& text, fs::perms mode = fs::perms(0644)) {
  std::ofstream(path, std::ios::binary) << text;
  fs::permissions(path, mode);
}

std::size_t CountLines(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

std::string Octal(mode_t mode) {
  std::ostringstream text;
  text << std::oct << (mode & 07777);
  return text.str();
}

// Every entry under `root` by its relative path: its kind, its mode and what
// it holds (a link's text, a file's bytes). Links are not followed.
using Tree = std::map<std::string, std::string>;

Tree Snapshot(const fs::path& root) {
  Tree tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    struct stat info {};
    if (lstat(entry.path().c_str(), &info) != 0) continue;
    std::string what;
    if (S_ISLNK(info.st_mode)) {
      what = "link -> " + fs::read_symlink(entry.path()).string();
    } else if (S_ISDIR(info.st_mode)) {
      what = "dir " + Octal(info.st_mode);
    } else if (S_ISFIFO(info.st_mode)) {
      what = "fifo " + Octal(info.st_mode);
    } else {
      what = "file " + Octal(info.st_mode) + " " + ReadFile(entry.path());
    }
    tree[entry.path().lexically_relative(root).string()] = what;  // links not resolved
  }
  return tree;
}

// Everything but the entries `mayChange` names is the same before and after.
void ExpectUnchangedExcept(const Tree& before, const Tree& after,
                           const std::function<bool(const std::string&)>& mayChange) {
  std::set<std::string> paths;
  for (const auto& [path, what] : before) paths.insert(path);
  for (const auto& [path, what] : after) paths.insert(path);
  for (const std::string& path : paths) {
    if (mayChange(path)) continue;
    const auto was = before.find(path);
    const auto is = after.find(path);
    EXPECT_EQ(was != before.end() ? was->second : "(missing)", is != after.end() ? is->second : "(missing)") << path;
  }
}

bool Never(const std::string&) { return false; }

// The Maildir file names of the test archive's messages, as an export gives them.
std::set<std::string> OurNames() {
  std::set<std::string> names;
  for (const TestMessage& m : TrickyMessages()) {
    CArchiveReader::Row row;
    row.id = IdOf(m.id);
    row.dateTime = m.dateTime;
    names.insert(CMaildirExport::FileName(row, m.box));
  }
  return names;
}

// A Maildir as a mail program leaves it: mail of its own in cur/ and new/,
// a delivery in progress in tmp/, a subfolder and its index file.
void MakeForeignMaildir(const fs::path& folder) {
  for (const char* sub : {"cur", "new", "tmp", ".Sent", ".Sent/cur", ".Sent/new", ".Sent/tmp"}) {
    fs::create_directories(folder / sub);
  }
  WriteFile(folder / "cur" / "1600000000.M1P2.host:2,S", "Subject: read mail\n\nold\n", fs::perms(0600));
  WriteFile(folder / "new" / "1600000001.M2P2.host", "Subject: new mail\n\nnew\n", fs::perms(0600));
  WriteFile(folder / "tmp" / "1600000002.M3P2.host", "Subject: half deliv", fs::perms(0600));
  WriteFile(folder / ".Sent" / "cur" / "x", "Subject: sent\n\nsent\n", fs::perms(0600));
  WriteFile(folder / "dovecot-uidlist", "3 V1600000000 N2\n1 1600000000.M1P2.host\n", fs::perms(0600));
}

// Reads a FIFO to its end on a thread of its own, as a program at the other
// end of a pipe would.
class PipeReader {
 public:
  explicit PipeReader(fs::path fifo) : m_fifo(std::move(fifo)), m_thread([this] { Read(); }) {}
  ~PipeReader() { Finish(); }
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;

  // Everything read. A writer that never came would leave the reader waiting
  // in open(): the test then comes as one, with nothing to say.
  std::string Finish() {
    while (m_thread.joinable() && !m_done) {
      const int fd = open(m_fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) {
        close(fd);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (m_thread.joinable()) m_thread.join();
    return m_text;
  }

 private:
  void Read() {
    const int fd = open(m_fifo.c_str(), O_RDONLY | O_CLOEXEC);
    char buffer[4096];
    for (ssize_t n; fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0;) {
      m_text.append(buffer, static_cast<std::size_t>(n));
    }
    if (fd >= 0) close(fd);
    m_done = true;
  }

  fs::path m_fifo;
  std::string m_text;
  std::atomic<bool> m_done{false};
  std::thread m_thread;
};

struct Outcome {
  CliResult result;
  std::string piped;  // what the FIFO's reader got
  fs::path work;
};

struct TargetCase {
  const char* name;
  const char* format;
  const char* output;  // relative to the child's folder (the archive's), or absolute
  void (*prepare)(const fs::path& work);
  bool readPipe;       // a reader thread reads work/pipe during the run
  void (*expect)(const Tree& before, const Tree& after, const Outcome& outcome);
};

class ExportTargetFixture : public ::testing::Test {
 protected:
  // The exports must be owner-only whatever the umask allows; the child
  // inherits this one.
  void SetUp() override {
    m_umask = umask(022);
    WriteArchive(dir.file("mixi_001.db").string(), TrickyMessages());
    fs::create_directory(work());
  }
  void TearDown() override { umask(m_umask); }

  fs::path work() const { return dir.file("work"); }

  CliResult Export(const std::string& format, const std::string& output) const {
    return CliProcess::Run({"export", "--format", format, "--output", output}, {dir.path().string(), {}, false});
  }

  TempDir dir;
  mode_t m_umask = 0;
};

class ExportTargetTest : public ExportTargetFixture, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(ExportTargetTest, WritesWhereItShouldAndNowhereElse) {
  const TargetCase& c = GetParam();
  if (c.prepare != nullptr) c.prepare(work());
  const Tree before = Snapshot(work());
  Outcome outcome;
  outcome.work = work();
  {
    std::optional<PipeReader> reader;
    if (c.readPipe) reader.emplace(work() / "pipe");
    outcome.result = Export(c.format, c.output);
    if (reader) outcome.piped = reader->Finish();
  }
  const Tree after = Snapshot(work());
  for (const auto& [path, what] : after) {
    EXPECT_EQ(path.find(".tmp-"), std::string::npos) << "temporary file left: " << path;
  }
  c.expect(before, after, outcome);

  // Whatever the case, the system's devices are still devices.
  struct stat info {};
  ASSERT_EQ(lstat("/dev/null", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
  ASSERT_EQ(lstat("/dev/stdout", &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  for (const auto& entry : fs::directory_iterator("/dev")) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
  }
}

void ExpectRefused(const Tree& before, const Tree& after, const Outcome& outcome, const char* reason) {
  EXPECT_EQ(outcome.result.status, 1);
  EXPECT_EQ(CountLines(outcome.result.err), 1u) << outcome.result.err;
  EXPECT_NE(outcome.result.err.find(reason), std::string::npos) << outcome.result.err;
  ExpectUnchangedExcept(before, after, Never);
}

void ExpectDone(const Outcome& outcome) {
  EXPECT_EQ(outcome.result.status, 0) << outcome.result.err;
  EXPECT_EQ(outcome.result.err, "");
}

// Our messages are in `folder`/cur, whole and owner-only, and nothing else
// changed but the folders `made`.
void ExpectOurMessagesAdded(const Tree& before, const Tree& after, const std::string& folder,
                            const std::set<std::string>& made = {}) {
  const std::set<std::string> ours = OurNames();
  ExpectUnchangedExcept(before, after, [&](const std::string& path) {
    return made.contains(path) || (path.starts_with(folder + "/cur/") && ours.contains(path.substr(folder.size() + 5)));
  });
  for (const TestMessage& m : TrickyMessages()) {
    CArchiveReader::Row row;
    row.id = IdOf(m.id);
    row.dateTime = m.dateTime;
    const auto file = after.find(folder + "/cur/" + CMaildirExport::FileName(row, m.box));
    ASSERT_NE(file, after.end()) << m.id;
    EXPECT_TRUE(file->second.starts_with("file 600 ")) << file->first;
    EXPECT_NE(file->second.find("Message-Id: <" + m.id + "@mixi.jp>\n"), std::string::npos) << file->first;
  }
}

const TargetCase kTargetCases[] = {
    {"MaildirBesideForeignMail", "maildir", "work/Mail", [](const fs::path& work) { MakeForeignMaildir(work / "Mail"); },
     false,
     [](const Tree& before, const Tree& after, const Outcome& outcome) {
       ExpectDone(outcome);
       ExpectOurMessagesAdded(before, after, "Mail");
     }},
    {"MaildirMadeWhereNothingWas", "maildir", "work/New/", nullptr, false,
     [](const Tree& before, const Tree& after, const Outcome& outcome) {
       ExpectDone(outcome);
       for (const char* folder : {"New", "New/cur", "New/new", "New/tmp"}) {
         EXPECT_EQ(after.count(folder) ? after.at(folder) : "", "dir 700") << folder;
       }
       ExpectOurMessagesAdded(before, after, "New", {"New", "New/cur", "New/new", "New/tmp"});
     }},
    {"MaildirRefusesAnotherFolder", "maildir", "work/Documents",
     [](const fs::path& work) {
       fs::create_directories(work / "Documents" / "cur");  // cur/ alone does not make a Maildir
       WriteFile(work / "Documents" / "keep.txt", "mine");
     },
     false,
     [](const Tree& before, const Tree& after, const Outcome& outcome) {
       ExpectRefused(before, after, outcome, "not a Maildir");
     }},
    {"MaildirRefusesAFile", "maildir", "work/notes.txt", [](const fs::path& work) { WriteFile(work / "notes.txt", "notes"); },
     false,
     [](const Tree& before, const Tree& after, const Outcome& outcome) {
       ExpectRefused(before, after, outcome, "not a Maildir");
     }},
    {"FileRefusesAFolder", "jsonl", "work/folder",
     [](const fs::path& work) {
       fs::create_directory(work / "folder");
       WriteFile(work / "folder" / "keep.txt", "mine");
     },
     false,
     [](const Tree& before, const Tree& after, const Outcome& outcome) {
       ExpectRefused(before, after, outcome, "it is a folder");
     }},
    {"FileRefusesALinkToAFolder", "mbox", "work/to-folder",
     [](const fs::path& work) {
       fs::create_directory(work / "folder");
       fs::create_symlink("folder", work / "to-folder");
     },
     false,
     [](const Tree& before, const Tree& after, const Outcome& outcome) {
       ExpectRefused(before, after, outcome, "it is a folder");
     }},
    {"FileReplacesAFile", "mbox", "work/out.mbox", [](const fs::path& work) { WriteFile(work / "out.mbox", "old"); },
     false,
     [](const Tree& before, const Tree& after, const Outcome& outcome) {
       ExpectDone(outcome);
       ExpectUnchangedExcept(before, after, [](const std::string& path) { return path == "out.mbox"; });
       EXPECT_TRUE(after.at("out.mbox").starts_with("file 600 From ")) << after.at("out.mbox").substr(0, 40);
     }},
    {"FileThroughAChainOfLinks", "jsonl", "work/link",
     [](const fs::path& work) {
       fs::create_directory(work / "real");
       WriteFile(work / "real" / "out.jsonl", "old\n");
       fs::create_symlink("real/out.jsonl", work / "hop");
       fs::create_symlink(work / "hop", work / "link");  // absolute, then relative
     },
     false,
     [](const Tree& before, const Tree& after, const Outcome& outcome) {
       ExpectDone(outcome);
       ExpectUnchangedExcept(before, after, [](const std::string& path) { return path == "real/out.jsonl"; });
       const std::string& target = after.at("real/out.jsonl");
       EXPECT_TRUE(target.starts_with("file 600 {\"box\":")) << target.substr(0, 40);
       EXPECT_EQ(CountLines(target), TrickyMessages().size());
     }},
    {"FileThroughADanglingLink", "html", "work/page",
     [](const fs::path& work) {
       fs::create_directory(work / "real");
       fs::create_symlink("real/page.html", work / "page");
     },
     false,
     [](const Tree& before, const Tree& after, const Outcome& outcome) {
       ExpectDone(outcome);
       ExpectUnchangedExcept(before, after, [](const std::string& path) { return path == "real/page.html"; });
       ASSERT_TRUE(after.contains("real/page.html"));
       EXPECT_TRUE(after.at("real/page.html").starts_with("file 600 <!DOCTYPE html>"));
       EXPECT_TRUE(after.at("real/page.html").ends_with("</html>\n"));
     }},
    {"FifoIsWrittenThrough", "mbox", "work/pipe",
     [](const fs::path& work) { ASSERT_EQ(mkfifo((work / "pipe").c_str(), 0600), 0); }, true,
     [](const Tree& before, const Tree& after, const Outcome& outcome) {
       ExpectDone(outcome);
       ExpectUnchangedExcept(before, after, Never);
       EXPECT_TRUE(outcome.piped.starts_with("From ")) << outcome.piped.substr(0, 40);
       for (const TestMessage& m : TrickyMessages()) {
         EXPECT_NE(outcome.piped.find("Message-Id: <" + m.id + "@mixi.jp>\n"), std::string::npos) << m.id;
       }
     }},
    {"DevNullIsWrittenThrough", "jsonl", "/dev/null", nullptr, false,
     [](const Tree& before, const Tree& after, const Outcome& outcome) {
       ExpectDone(outcome);
       ExpectUnchangedExcept(before, after, Never);
     }},
    {"DevStdoutIsWrittenThrough", "jsonl", "/dev/stdout", nullptr, false,
     [](const Tree& before, const Tree& after, const Outcome& outcome) {
       ExpectDone(outcome);
       ExpectUnchangedExcept(before, after, Never);
       // The child's standard output is the test's pipe.
       std::vector<TestMessage> expected;
       for (const auto box : {CArchiveReader::Box::Inbox, CArchiveReader::Box::Outbox}) {
         std::vector<TestMessage> inBox;
         for (const TestMessage& m : TrickyMessages()) {
           if (m.box == box) inBox.push_back(m);
         }
         std::sort(inBox.begin(), inBox.end(), [](const TestMessage& a, const TestMessage& b) {
           return std::tie(a.dateTime, a.id) < std::tie(b.dateTime, b.id);
         });
         expected.insert(expected.end(), inBox.begin(), inBox.end());
       }
       ExpectJsonLines(outcome.result.out, expected);
     }},
};

INSTANTIATE_TEST_SUITE_P(Targets, ExportTargetTest, ::testing::ValuesIn(kTargetCases),
                         [](const ::testing::TestParamInfo<TargetCase>& param) { return std::string(param.param.name); });

// Exports into a Maildir a mail program also uses, again and again: they add
// nothing twice, change nothing of the program's, and find their own files
// again under the names the program gave them.
class MaildirRepeatTest : public ExportTargetFixture {};

TEST_F(MaildirRepeatTest, RepeatsAreIdenticalAndKeepTheReadersNames) {
  MakeForeignMaildir(work() / "Mail");
  ASSERT_EQ(Export("maildir", "work/Mail").status, 0);
  const Tree first = Snapshot(work());

  const CliResult again = Export("maildir", "work/Mail");
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(Snapshot(work()), first);

  // A reader marks one message replied (R) and seen (S); the text in the file
  // is then stale, as if the archive had been repaired since.
  const std::string ours = *OurNames().begin();
  const std::string unique = ours.substr(0, ours.find(":2,"));
  const fs::path cur = work() / "Mail" / "cur";
  fs::rename(cur / ours, cur / (unique + ":2,RS"));
  WriteFile(cur / (unique + ":2,RS"), "stale", fs::perms(0600));

  const CliResult third = Export("maildir", "work/Mail");
  EXPECT_EQ(third.status, 0) << third.err;
  Tree expected = first;
  expected["Mail/cur/" + unique + ":2,RS"] = expected.at("Mail/cur/" + ours);
  expected.erase("Mail/cur/" + ours);
  EXPECT_EQ(Snapshot(work()), expected);
}

}  // namespace
