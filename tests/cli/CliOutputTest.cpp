// The real pavoke-cli as a Unix tool: output that cannot be written fails
// the command, --version, an unknown command named, --archive on either side
// of the command, `show` and the JSON forms with the export's fields, the
// order of `list`, a filter taken literally, and a busy archive.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "cli/ExitStatus.h"
#include "store/CPageFile.h"
#include "tests/cli/CliProcess.h"
#include "tests/cli/TestArchive.h"
#include "tests/support/FakeMixiServer.h"
#include "tests/support/ReadFile.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using Box = CArchiveReader::Box;

namespace {

int CountLines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

std::string Joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += arg.substr(0, 40) + " ";
  return text;
}

class CliOutputTest : public ::testing::Test {
 protected:
  fs::path archive() const { return dir.file("mixi_001.db"); }

  CliResult Run(const std::vector<std::string>& args, const std::string& standardOutput = "") const {
    CliProcess::Options options{dir.path().string(), {}, false};
    options.standardOutput = standardOutput;
    return CliProcess::Run(args, options);
  }

  // A retrieval from `site` into the archive, signed in through the
  // settings file.
  CliResult Retrieve(FakeMixiServer& site) const {
    site.SetCredentials("me@example.com", "secret");
    std::ofstream(dir.file("pavoke.ini")) << "[Account]\nEmail=me@example.com\nPassword=secret\n";
    return Run({"retrieve", "--settings", dir.file("pavoke.ini").string(), "--test-server",
                "127.0.0.1:" + std::to_string(site.port()), "--test-pause-ms", "0"});
  }

  // The exported JSON Lines of the archive, one line per message.
  std::vector<std::string> ExportedLines() const {
    const CliResult result = Run({"export", "--format", "jsonl", "--output", "all.jsonl"});
    EXPECT_EQ(result.status, 0) << result.err;
    std::istringstream lines(ReadFile(dir.file("all.jsonl")));
    std::vector<std::string> all;
    for (std::string line; std::getline(lines, line);) all.push_back(line + "\n");
    return all;
  }

  TempDir dir;
};

// --- standard output --------------------------------------------------------

// Each command writes to a device that is always full: the failed write is
// found when the output is flushed, and the command fails with one line.
TEST_F(CliOutputTest, OutputThatCannotBeWrittenFailsTheCommand) {
  WriteArchive(archive().string(), TrickyMessages());
  const std::string id = "0123456789abcdef0123456789abcdef";
  const std::vector<std::vector<std::string>> cases = {
      {"list", "inbox"},   {"list", "outbox", "--json"}, {"list", "inbox", "--filter", "From"},
      {"show", id},        {"show", id, "--json"},       {"status"},
      {"status", "--json"}, {"reparse"},                 {"--help"},
      {"list", "--help"},  {"--version"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(Joined(args));
    const CliResult written = Run(args);
    ASSERT_EQ(written.status, 0) << written.err;
    ASSERT_FALSE(written.out.empty());

    const CliResult full = Run(args, "/dev/full");
    EXPECT_EQ(full.status, ExitFailed);
    EXPECT_EQ(full.err, "pavoke-cli: cannot write to standard output: No space left on device\n");
  }
}

// reparse --apply would replace what its report names: a report that
// cannot be written changes nothing.
TEST_F(CliOutputTest, ReparseChangesNothingWhenItsReportCannotBeWritten) {
  FakeMixiServer site;
  site.AddMessage(FakeMixiServer::Box::Inbox, {"00000000000000000000000000000001", 5, "ゆうこ", "件名", 2010, 5, 6, 7,
                                               8, {"本文"}});
  const CliResult retrieved = Retrieve(site);
  ASSERT_EQ(retrieved.status, 0) << retrieved.err;
  ASSERT_TRUE(fs::exists(fs::path(CPageFile::PathFor(archive().wstring()))));
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(archive().c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "UPDATE mixi_inbox SET body = 'old';", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  const ArchiveContent before = ReadArchive(archive());

  const CliResult full = Run({"reparse", "--apply"}, "/dev/full");
  EXPECT_EQ(full.status, ExitFailed);
  EXPECT_EQ(CountLines(full.err), 1) << full.err;
  EXPECT_NE(full.err.find("nothing was changed"), std::string::npos) << full.err;
  EXPECT_EQ(ReadArchive(archive()), before);

  const CliResult applied = Run({"reparse", "--apply"});
  ASSERT_EQ(applied.status, 0) << applied.err;
  EXPECT_NE(ReadArchive(archive()), before);  // the same run, written, does change it
}

// `status` with something missing exits with 4, but only when its report
// was written.
TEST_F(CliOutputTest, AReportOfWhatIsMissingThatCannotBeWrittenFails) {
  FakeMixiServer site;
  for (const char* id : {"00000000000000000000000000000001", "00000000000000000000000000000002"}) {
    site.AddMessage(FakeMixiServer::Box::Inbox, {id, 5, "ゆうこ", "件名", 2010, 5, 6, 7, 8, {"本文"}});
  }
  site.SetFault(FakeMixiServer::MessageTarget(FakeMixiServer::Box::Inbox, "00000000000000000000000000000002"),
                FakeMixiServer::Fault::Status500);
  ASSERT_EQ(Retrieve(site).status, ExitMissing);

  const CliResult written = Run({"status"});
  EXPECT_EQ(written.status, ExitMissing) << written.err;
  EXPECT_NE(written.out.find("00000000000000000000000000000002"), std::string::npos) << written.out;
  const CliResult full = Run({"status"}, "/dev/full");
  EXPECT_EQ(full.status, ExitFailed);
  EXPECT_EQ(full.err, "pavoke-cli: cannot write to standard output: No space left on device\n");
}

// --- conventions --------------------------------------------------------------

TEST_F(CliOutputTest, VersionIsTheProjectsAsTheAboutBoxShowsIt) {
  const CliResult result = Run({"--version"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "pavoke-cli (Pavoke) Ver. " PAVOKE_FILE_VERSION "\n");
  EXPECT_EQ(result.err, "");
}

TEST_F(CliOutputTest, AnUnknownCommandIsNamed) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"bogus"}, "bogus"},
      {{"bogus", "inbox", "--json"}, "bogus"},
      {{"--archive", "list", "lsit", "inbox"}, "lsit"},  // "list" is --archive's file here
      {{"--archive=x.db", "bo\x1b[2Jgus"}, "bo [2Jgus"},
  };
  for (const auto& [args, name] : cases) {
    SCOPED_TRACE(Joined(args));
    const CliResult result = Run(args);
    EXPECT_EQ(result.status, ExitUsage);
    EXPECT_EQ(result.err, "pavoke-cli: unknown command '" + name + "' (see pavoke-cli --help)\n");
  }
  // A known command with a wrong argument is not called unknown.
  const CliResult wrong = Run({"list", "trash"});
  EXPECT_EQ(wrong.status, ExitUsage);
  EXPECT_EQ(wrong.err.find("unknown command"), std::string::npos) << wrong.err;
}

TEST_F(CliOutputTest, ArchiveIsAcceptedBeforeAndAfterTheCommand) {
  fs::create_directory(dir.file("sub"));
  const std::string other = dir.file("sub/other.db").string();
  WriteArchive(other, TrickyMessages());
  const std::string id = "0123456789abcdef0123456789abcdef";
  const std::vector<std::vector<std::string>> cases = {
      {"--archive", other, "list", "inbox"},
      {"list", "inbox", "--archive", other},
      {"list", "--archive", other, "inbox"},
      {"--archive=" + other, "show", id},
      {"show", id, "--archive", other},
      {"--archive", "sub/none.db", "list", "inbox", "--archive", other},  // the one after the command wins
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(Joined(args));
    const CliResult result = Run(args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("山田 太郎😀"), std::string::npos) << result.out;
  }
  EXPECT_FALSE(fs::exists(archive()));  // the default archive was never looked for
}

TEST_F(CliOutputTest, HelpListsTheExitStatusesAndPlainPlaceholders) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"retrieve", "--help"}, {"list", "--help"}, {"export", "--help"}, {"--help-all"}}) {
    SCOPED_TRACE(Joined(args));
    const CliResult help = Run(args);
    ASSERT_EQ(help.status, 0) << help.err;
    EXPECT_NE(help.out.find(kExitStatusHelp), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--archive FILE "), std::string::npos) << help.out;
    EXPECT_EQ(help.out.find(":FILE"), std::string::npos) << help.out;
    EXPECT_EQ(help.out.find(":{"), std::string::npos) << help.out;
  }
  // Every status the program can end with is listed.
  for (const int status : {ExitDone, ExitFailed, ExitUsage, ExitArchiveUnusable, ExitMissing, ExitInterrupted}) {
    EXPECT_NE(std::string(kExitStatusHelp).find("\n  " + std::to_string(status) + " "), std::string::npos) << status;
  }
}

// --- show and the JSON forms --------------------------------------------------

TEST_F(CliOutputTest, ShowPrintsAHeaderBlockThenTheBody) {
  std::vector<TestMessage> stored;
  for (const SiteStyleMessage& m : SiteStyleMessages()) stored.push_back(m.stored);
  stored.push_back({Box::Inbox, "44444444444444444444444444444444", 9, "", "no user row", "2005/12/31 23:59", "who?"});
  WriteArchive(archive().string(), stored);
  const std::pair<const char*, std::string> cases[] = {
      {"a0000000000000000000000000000001",
       "From: <ゆう> & co (user 61)\nDate: 2009/07/06 09:05\nSubject: Re: A & B \"ああ\" &lt;\n\n"
       "一行目\n二行目 \"引用\" &lt;b&gt;\n"},
      // The user of a sent message is its addressee.
      {"a0000000000000000000000000000002",
       "To: ken/ji (user 62)\nDate: 2009/07/07 10:00\nSubject: &bogus; &amp &#0; été\n\n"
       "こんにちは's\nまたあ &amp;amp;\n"},
      {"44444444444444444444444444444444", "From: user 9\nDate: 2005/12/31 23:59\nSubject: no user row\n\nwho?\n"},
  };
  for (const auto& [id, text] : cases) {
    SCOPED_TRACE(id);
    const CliResult shown = Run({"show", id});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.out, text);
  }
}

// `show --json` prints exactly the message's line of the JSON Lines export.
TEST_F(CliOutputTest, ShowJsonIsTheExportsLine) {
  WriteArchive(archive().string(), TrickyMessages());
  const std::vector<std::string> exported = ExportedLines();
  ASSERT_EQ(exported.size(), TrickyMessages().size());
  for (const std::string& line : exported) {
    const std::string id = nlohmann::json::parse(line).at("id");
    SCOPED_TRACE(id);
    const CliResult shown = Run({"show", id, "--json"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.out, line);
  }
}

// `list --json` carries the export's fields, in its order, but the body.
TEST_F(CliOutputTest, ListJsonHasTheExportsFieldsWithoutTheBody) {
  WriteArchive(archive().string(), TrickyMessages());
  std::map<std::string, nlohmann::ordered_json> byId;
  for (const std::string& line : ExportedLines()) {
    nlohmann::ordered_json object = nlohmann::ordered_json::parse(line);
    object.erase("body");
    byId[object.at("id")] = object;
  }
  int rows = 0;
  for (const char* box : {"inbox", "outbox"}) {
    const CliResult listed = Run({"list", box, "--json"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    for (const auto& row : nlohmann::ordered_json::parse(listed.out)) {
      SCOPED_TRACE(row.dump());
      std::vector<std::string> keys;
      for (const auto& item : row.items()) keys.push_back(item.key());
      EXPECT_EQ(keys, (std::vector<std::string>{"box", "id", "user_id", "nickname", "title", "date"}));
      EXPECT_EQ(row, byId.at(row.at("id")));
      ++rows;
    }
  }
  EXPECT_EQ(rows, 5);  // every message but the one without a user row, as the window lists them
}

// --- order and filter -----------------------------------------------------------

// Newest first; the messages of one minute by id, as the exports order them,
// whatever order they were stored in. The ids' first digits are stored low
// byte first, so the file's own order of them differs.
TEST_F(CliOutputTest, ListOrdersTheMessagesOfOneMinuteById) {
  const char* const ids[] = {"01000000000000000000000000000000", "00000002000000000000000000000000",
                             "00000001000000000000000000000009", "00000000000000000000000000000005"};
  std::vector<TestMessage> messages;
  for (const char* id : ids) messages.push_back({Box::Inbox, id, 1, "u", id, "2010/01/01 10:00", "b"});
  messages.push_back({Box::Inbox, "ffffffffffffffffffffffffffffffff", 1, "u", "newer", "2010/01/01 10:01", "b"});
  messages.push_back({Box::Inbox, "00000000000000000000000000000001", 1, "u", "older", "2010/01/01 09:59", "b"});
  const std::vector<std::string> expected = {
      "ffffffffffffffffffffffffffffffff", "00000000000000000000000000000005", "00000001000000000000000000000009",
      "00000002000000000000000000000000", "01000000000000000000000000000000", "00000000000000000000000000000001"};
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt == 0 ? "stored in one order" : "stored in the reverse order");
    fs::remove(archive());
    WriteArchive(archive().string(), messages);
    for (const std::vector<std::string>& extra :
         std::vector<std::vector<std::string>>{{}, {"--filter", "b"}}) {
      const CliResult listed = Run([&] {
        std::vector<std::string> args{"list", "inbox", "--json"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
      }());
      ASSERT_EQ(listed.status, 0) << listed.err;
      std::vector<std::string> order;
      for (const auto& row : nlohmann::json::parse(listed.out)) order.push_back(row.at("id"));
      EXPECT_EQ(order, expected);
    }
    std::reverse(messages.begin(), messages.end());
  }
}

// %, _ and the escape character are looked for as typed.
TEST_F(CliOutputTest, FilterTextIsLiteral) {
  const std::pair<const char*, const char*> texts[] = {
      {"11111111111111111111111111111111", "100% sure"},  {"22222222222222222222222222222222", "100 percent"},
      {"33333333333333333333333333333333", "snake_case"}, {"44444444444444444444444444444444", "snakeXcase"},
      {"55555555555555555555555555555555", "C:\\temp"},   {"66666666666666666666666666666666", "C:/temp"},
  };
  std::vector<TestMessage> messages;
  int minute = 10;
  for (const auto& [id, title] : texts) {
    messages.push_back({Box::Outbox, id, 1, "u", title, "2010/01/01 10:" + std::to_string(minute++), "本文"});
  }
  WriteArchive(archive().string(), messages);
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"%", {"100% sure"}},
      {"0%", {"100% sure"}},
      {"_", {"snake_case"}},
      {"e_c", {"snake_case"}},
      {"\\", {"C:\\temp"}},
      {":\\t", {"C:\\temp"}},
      {"%_\\", {}},
      {"SNAKE", {"snakeXcase", "snake_case"}},  // newest first; ASCII case is ignored
  };
  for (const auto& [filter, titles] : cases) {
    SCOPED_TRACE(filter);
    const CliResult listed = Run({"list", "outbox", "--filter", filter, "--json"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    std::vector<std::string> found;
    for (const auto& row : nlohmann::json::parse(listed.out)) found.push_back(row.at("title"));
    EXPECT_EQ(found, titles);
  }
}

// SQLite refuses a LIKE pattern over 50,000 bytes; the pattern is the text
// and a % at either end.
TEST_F(CliOutputTest, AFilterTooLongIsAUsageError) {
  WriteArchive(archive().string(), {{Box::Inbox, "11111111111111111111111111111111", 1, "u", "t",
                                     "2010/01/01 10:00", std::string(49998, 'a')}});
  const CliResult longest = Run({"list", "inbox", "--filter", std::string(49998, 'a'), "--json"});
  ASSERT_EQ(longest.status, 0) << longest.err;
  EXPECT_EQ(nlohmann::json::parse(longest.out).size(), 1u);

  const std::vector<std::string> tooLong = {std::string(50000, 'a'), std::string(49999, 'a'),
                                            std::string(25000, '%')};
  for (const std::string& filter : tooLong) {
    SCOPED_TRACE(std::to_string(filter.size()) + " x " + filter.substr(0, 1));
    const CliResult refused = Run({"list", "inbox", "--filter", filter});
    EXPECT_EQ(refused.status, ExitUsage);
    EXPECT_EQ(CountLines(refused.err), 1) << refused.err;
    EXPECT_EQ(refused.err.rfind("pavoke-cli: filter too long", 0), 0u) << refused.err;
    // Told before the archive is looked at.
    EXPECT_EQ(Run({"list", "inbox", "--filter", filter, "--archive", "none.db"}).status, ExitUsage);
  }
}

// --- a busy archive --------------------------------------------------------------

TEST_F(CliOutputTest, AnArchiveAnotherProgramIsWritingIsBusy) {
  WriteArchive(archive().string(), TrickyMessages());
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open(archive().c_str(), &writer), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(writer, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"list", "inbox"}, {"show", "0123456789abcdef0123456789abcdef"}}) {
    SCOPED_TRACE(Joined(args));
    const CliResult result = Run(args);
    EXPECT_EQ(result.status, ExitArchiveUnusable);
    EXPECT_EQ(result.err, "pavoke-cli: the archive is busy (another Pavoke is writing it); try again\n");
  }
  sqlite3_exec(writer, "ROLLBACK;", nullptr, nullptr, nullptr);
  sqlite3_close(writer);
  EXPECT_EQ(Run({"list", "inbox"}).status, 0);
}

}  // namespace
