// The real pavoke-cli, run as a child process: exit statuses, error lines,
// credentials, retrievals against the loopback stand-in of the web site and
// Ctrl-C during a run.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/TextConvert.h"
#include "store/CArchiveReader.h"
#include "tests/cli/CliProcess.h"
#include "tests/cli/TestArchive.h"
#include "tests/support/FakeMixiServer.h"
#include "tests/support/ReadFile.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using Site = FakeMixiServer;

namespace {

const char* const kEmail = "me@example.com";
// The password mixes spaces and punctuation. The same value goes into the settings file and to the
// site, so sign-in succeeds only when the program passes it on unchanged.
const char* const kPassword = "p&ss=1 #;[x]";

// Counts newline characters, so a last line without one is not counted: "a\nb" gives 1.
int CountLines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// Gives message n a 32-digit hex id, one of three senders, and a title and body numbered n. For n
// = 5 the id ends in abc005 and the sender values are 102 and ユーザー2. The values after 2009 come
// from n modulo 12, 28, 24 and 60, the first two plus one, so each stays within the range of a
// month, day, hour and minute.
Site::Message MakeMessage(int n) {
  char id[33];
  std::snprintf(id, sizeof id, "%032x", 0xabc000 + n);
  return {id, 100 + n % 3, "ユーザー" + std::to_string(n % 3), "件名 " + std::to_string(n), 2009, 1 + n % 12,
          1 + n % 28, n % 24, n % 60, {"本文 " + std::to_string(n), "From the second line 😀"}};
}

class CliTest : public ::testing::Test {
 protected:
  // Each test starts with a site that accepts kEmail and kPassword and with a settings file that
  // holds both.
  CliTest() {
    site.SetCredentials(kEmail, kPassword);
    std::ofstream(settingsFile()) << "[Account]\nEmail=" << kEmail << "\nPassword=" << kPassword << "\n";
  }

  fs::path settingsFile() const { return dir.file("pavoke.ini"); }
  fs::path archive() const { return dir.file("mixi_001.db"); }

  // Builds a retrieve command line aimed at the loopback site's port. A pauseMs of 0 keeps runs
  // fast, while a larger pause slows a run so that an interrupt can land in the middle. `extra`
  // goes after the fixed options.
  std::vector<std::string> Retrieve(std::vector<std::string> extra = {}, int pauseMs = 0) const {
    std::vector<std::string> args{"retrieve",      "--settings", settingsFile().string(),
                                  "--test-server", "127.0.0.1:" + std::to_string(site.port()),
                                  "--test-pause-ms", std::to_string(pauseMs)};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  // Runs the child in the temporary folder, not as another user, so relative paths such as
  // garbage.db and the default archive resolve there. `environment` holds NAME=value entries.
  CliResult Run(const std::vector<std::string>& args, std::vector<std::string> environment = {}) const {
    return CliProcess::Run(args, {dir.path().string(), std::move(environment), false});
  }

  // Ids come from n, so ranges that don't overlap, such as 0–11 and 50–52, give distinct messages.
  void AddMessages(Site::Box box, int count, int first = 0) {
    for (int n = first; n < first + count; ++n) site.AddMessage(box, MakeMessage(n));
  }

  // Each command line exits with `status` and one line on stderr that
  // starts with the program's name.
  void ExpectEachExitsWith(const std::vector<std::vector<std::string>>& cases, int status) const {
    for (const auto& args : cases) {
      std::string joined;
      for (const auto& a : args) joined += a + " ";
      SCOPED_TRACE(joined);
      const CliResult result = Run(args);
      EXPECT_EQ(result.status, status);
      EXPECT_EQ(CountLines(result.err), 1) << result.err;
      // rfind starting at position 0 can only match at the start, so this checks a prefix.
      EXPECT_EQ(result.err.rfind("pavoke-cli: ", 0), 0u) << result.err;
    }
  }

  int MessageRequests() const {
    int count = 0;
    // A target counts only when it starts with /view_message.pl; the bool adds 0 or 1.
    for (const std::string& target : site.Targets()) count += target.find("/view_message.pl") == 0;
    return count;
  }

  TempDir dir;
  Site site;
};

// --- arguments --------------------------------------------------------------

TEST_F(CliTest, HelpListsEveryCommand) {
  const CliResult result = Run({"--help"});
  EXPECT_EQ(result.status, 0);
  for (const char* command : {"retrieve", "list", "show", "export"}) {
    EXPECT_NE(result.out.find(command), std::string::npos) << command;
    EXPECT_EQ(Run({command, "--help"}).status, 0) << command;
  }
  EXPECT_EQ(result.out.find("--test-"), std::string::npos);  // the test options stay hidden
}

// The installed program has none of the test build's switches: nothing a
// user can type points it at another host or shortens the pause.
TEST_F(CliTest, TheInstalledProgramHasNoTestSwitch) {
  // The fourth field selects the installed build instead of PAVOKE_CLI_PROGRAM.
  CliProcess::Options installed{dir.path().string(), {}, false, PAVOKE_INSTALLED_CLI_PROGRAM};
  const CliResult help = CliProcess::Run({"retrieve", "--help"}, installed);
  EXPECT_EQ(help.status, 0) << help.err;
  EXPECT_EQ(help.out.find("--test"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("--quick"), std::string::npos) << help.out;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"retrieve", "--test-server", "127.0.0.1:" + std::to_string(site.port())},
        std::vector<std::string>{"retrieve", "--test-pause-ms", "0"}}) {
    const CliResult refused = CliProcess::Run(args, installed);
    // Each test switch is refused with the usage status 2.
    EXPECT_EQ(refused.status, 2) << refused.err;
  }
  EXPECT_EQ(site.Targets().size(), 0u);
}

TEST_F(CliTest, UsageErrorsExitWithTwoAndOneLine) {
  // The cases cover missing or unknown commands and boxes, missing option values and an unknown
  // format. The show cases use ids that are too short, hold a non-hex digit, have 33 digits or are
  // all zero. The retrieve cases use a missing settings file and a stray argument.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"list"},
      {"list", "trash"},
      {"list", "inbox", "--archive"},
      {"list", "inbox", "--bogus"},
      {"export", "--output", "x.mbox"},
      {"export", "--format", "xml", "--output", "x"},
      {"export", "--format", "mbox"},
      {"export", "--format", "mbox", "--output", "x", "--box", "trash"},
      {"show"},
      {"show", "xyz"},
      {"show", "0123456789abcdef0123456789abcdeg"},
      {"show", "0123456789abcdef0123456789abcdef0"},
      {"show", "00000000000000000000000000000000"},
      {"retrieve", "--settings", "/nonexistent/pavoke.ini"},
      {"retrieve", "--quick", "extra"},
  };
  ExpectEachExitsWith(cases, 2);
  // A usage error ends the run before the default archive is created.
  EXPECT_FALSE(fs::exists(archive()));  // nothing was created
}

// --- the archive --------------------------------------------------------------

TEST_F(CliTest, AnArchiveThatCannotBeReadExitsWithThree) {
  // 4096 bytes of 'x' can't be opened as an archive, and neither can a folder named like one.
  std::ofstream(dir.file("garbage.db")) << std::string(4096, 'x');
  fs::create_directory(dir.file("folder.db"));
  const std::string id = "0123456789abcdef0123456789abcdef";
  // The first three cases rely on the default archive, which doesn't exist here.
  const std::vector<std::vector<std::string>> cases = {
      {"list", "inbox"},
      {"show", id},
      {"export", "--format", "jsonl", "--output", "out.jsonl"},
      {"list", "inbox", "--archive", "garbage.db"},
      {"show", id, "--archive", "garbage.db"},
      {"export", "--format", "mbox", "--output", "out.mbox", "--archive", "garbage.db"},
      {"list", "outbox", "--archive", "folder.db"},
      {"retrieve", "--archive", "garbage.db", "--settings", settingsFile().string()},
      {"retrieve", "--archive", "folder.db", "--settings", settingsFile().string()},
      {"retrieve", "--archive", "no/such/folder/mixi_001.db", "--settings", settingsFile().string()},
  };
  ExpectEachExitsWith(cases, 3);
  EXPECT_FALSE(fs::exists(archive()));  // reading commands never create one
  EXPECT_FALSE(fs::exists(dir.file("out.jsonl")));
  // Retrieve fails on the archive before it signs in, so the site sees no request.
  EXPECT_EQ(site.Targets().size(), 0u);  // and no sign-in was tried
}

TEST_F(CliTest, AnArchiveWithoutReadPermissionExitsWithThree) {
  WriteArchive(archive().string(), TrickyMessages());
  // The folder is opened to everyone, so only the archive's own permission bits, which are none,
  // deny the read.
  fs::permissions(dir.path(), fs::perms::all);  // nobody can reach the folder
  fs::permissions(archive(), fs::perms::none);
  const CliResult result =
      CliProcess::Run({"list", "inbox"}, {dir.path().string(), {}, /*asNobody=*/true});
  EXPECT_EQ(result.status, 3) << result.err;
  EXPECT_EQ(CountLines(result.err), 1) << result.err;
}

TEST_F(CliTest, ListAndShowAsTheWindowDoes) {
  WriteArchive(archive().string(), TrickyMessages());
  const CliResult list = Run({"list", "inbox"});
  ASSERT_EQ(list.status, 0) << list.err;
  // Header and the three inbox messages that have a user row, newest first.
  EXPECT_EQ(CountLines(list.out), 4) << list.out;
  // Newest first: the 2222… message is listed above the 0123… one.
  EXPECT_LT(list.out.find("22222222222222222222222222222222"), list.out.find("0123456789abcdef0123456789abcdef"));
  EXPECT_NE(list.out.find("山田 太郎😀  <script>"), std::string::npos) << list.out;

  const CliResult found = Run({"list", "inbox", "--filter", "HERE", "--json"});
  ASSERT_EQ(found.status, 0) << found.err;
  const nlohmann::json rows = nlohmann::json::parse(found.out);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("id"), "0123456789abcdef0123456789abcdef");
  // JSON dates are ISO 8601 with a +09:00 offset, while show prints the same date as 2006/01/02
  // 03:04.
  EXPECT_EQ(rows[0].at("date"), "2006-01-02T03:04:00+09:00");

  const CliResult show = Run({"show", "0123456789ABCDEF0123456789ABCDEF"});
  ASSERT_EQ(show.status, 0) << show.err;
  EXPECT_EQ(show.out,
            "From: 山田 太郎😀 (user 42)\nDate: 2006/01/02 03:04\nSubject: <script>alert(\"x\")</script> & 件名\n\n"
            "From here\n>From there\n>>From far\nFromage\n絵文字 😀 𠮷\n");
  const CliResult json = Run({"show", "33333333333333333333333333333333", "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(nlohmann::json::parse(json.out).at("box"), "outbox");
  // A well-formed id with no message exits with 1, not with the usage status 2.
  EXPECT_EQ(Run({"show", "99999999999999999999999999999999"}).status, 1);
}

// Nicknames, titles and bodies as the site showed them, in every form `list`
// and `show` print; the archive's file stays as it was.
TEST_F(CliTest, ListAndShowPrintTheTextsAsTheSiteDid) {
  std::vector<TestMessage> stored;
  for (const SiteStyleMessage& m : SiteStyleMessages()) stored.push_back(m.stored);
  WriteArchive(archive().string(), stored);
  // Kept to prove at the end that the reading commands leave the file byte for byte as it was.
  const std::string archiveBytes = ReadFile(archive());

  for (const SiteStyleMessage& m : SiteStyleMessages()) {
    SCOPED_TRACE(m.stored.id);
    const std::string box = CArchiveReader::BoxName(m.stored.box);
    const CliResult table = Run({"list", box});
    ASSERT_EQ(table.status, 0) << table.err;
    const std::size_t row = table.out.find(m.stored.id);
    ASSERT_NE(row, std::string::npos) << table.out;
    // The table row runs from the id to the next newline.
    const std::string line = table.out.substr(row, table.out.find('\n', row) - row);
    // Columns are separated by two spaces, with the nickname and then the title last.
    EXPECT_TRUE(line.ends_with("  " + m.nickname + "  " + m.title)) << line;

    const CliResult json = Run({"list", box, "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    const nlohmann::json rows = nlohmann::json::parse(json.out);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("nickname"), m.nickname);
    EXPECT_EQ(rows[0].at("title"), m.title);

    // No empty first line, no blank line between lines.
    const CliResult show = Run({"show", m.stored.id});
    ASSERT_EQ(show.status, 0) << show.err;
    // The body is all the text after the first blank line, which ends the headers.
    EXPECT_EQ(show.out.substr(show.out.find("\n\n") + 2), m.body);
    EXPECT_NE(show.out.find(": " + m.nickname + " (user "), std::string::npos) << show.out;
    EXPECT_NE(show.out.find("\nSubject: " + m.title + "\n"), std::string::npos) << show.out;
    const CliResult showJson = Run({"show", m.stored.id, "--json"});
    ASSERT_EQ(showJson.status, 0) << showJson.err;
    const nlohmann::json shown = nlohmann::json::parse(showJson.out);
    EXPECT_EQ(shown.at("body"), m.body);
    EXPECT_EQ(shown.at("nickname"), m.nickname);
    EXPECT_EQ(shown.at("title"), m.title);
  }
  EXPECT_TRUE(ReadFile(archive()) == archiveBytes) << "list or show changed the archive";
}

TEST_F(CliTest, ExportWritesTheFile) {
  WriteArchive(archive().string(), TrickyMessages());
  const CliResult result = Run({"export", "--format", "jsonl", "--output", "all.jsonl", "--box", "both"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(CountLines(ReadFile(dir.file("all.jsonl"))), static_cast<int>(TrickyMessages().size()));
  const CliResult unwritable = Run({"export", "--format", "mbox", "--output", "no/such/folder/x.mbox"});
  // An output that can't be written is a run-time failure, status 1, not the archive status 3.
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_EQ(CountLines(unwritable.err), 1) << unwritable.err;
}

// --- retrieval ---------------------------------------------------------------

TEST_F(CliTest, RetrieveStoresWhatThePagesHoldAndQuickFetchesOnlyNewMessages) {
  AddMessages(Site::Box::Inbox, 12);
  AddMessages(Site::Box::Outbox, 3, 50);
  const std::string settingsBefore = ReadFile(settingsFile());

  const CliResult full = Run(Retrieve());
  ASSERT_EQ(full.status, 0) << full.err;
  EXPECT_NE(full.out.find("] メッセージ取得終了\n"), std::string::npos) << full.out;
  // Progress lines such as "受信メッセージ取得中 10 / 12件取得" go to stdout.
  EXPECT_NE(full.out.find("受信メッセージ取得中 10 / 12件取得\n"), std::string::npos) << full.out;
  // The last line says what the run did.
  EXPECT_NE(full.out.find("] inbox: 12 stored, 0 already archived, 0 missing; outbox: 3 stored, 0 already archived, "
                          "0 missing\n"),
            std::string::npos)
      << full.out;
  const ArchiveContent first = ReadArchive(archive());
  EXPECT_EQ(first.size(), 15u);
  // One view_message.pl request per stored message: 12 + 3.
  EXPECT_EQ(MessageRequests(), 15);
  EXPECT_EQ(ReadFile(settingsFile()), settingsBefore);  // never written

  site.AddMessage(Site::Box::Inbox, MakeMessage(99));
  // From here the request counts cover the quick run alone.
  site.ClearRequests();
  const CliResult quick = Run(Retrieve({"--quick"}));
  ASSERT_EQ(quick.status, 0) << quick.err;
  EXPECT_NE(quick.out.find("] inbox: 1 stored, 0 already archived, 0 missing; outbox: 0 stored"), std::string::npos)
      << quick.out;
  // --quick asks the site for the one new message only, not for the 15 already archived.
  EXPECT_EQ(MessageRequests(), 1);
  EXPECT_EQ(site.CountRequests(Site::MessageTarget(Site::Box::Inbox, MakeMessage(99).id)), 1);
  EXPECT_EQ(ReadArchive(archive()).size(), 16u);
}

TEST_F(CliTest, CredentialsComeFromTheEnvironmentWhenTheSettingsLackThem) {
  AddMessages(Site::Box::Inbox, 1);
  // No [Account] section, so neither credential comes from the file.
  std::ofstream(settingsFile()) << "[Other]\nKey=value\n";
  const CliResult result =
      Run(Retrieve(), {std::string("PAVOKE_EMAIL=") + kEmail, std::string("PAVOKE_PASSWORD=") + kPassword});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(ReadArchive(archive()).size(), 1u);
  // The credentials from the environment are not written back to the settings.
  EXPECT_EQ(ReadFile(settingsFile()), "[Other]\nKey=value\n");
}

TEST_F(CliTest, NoCredentialsAndNoTerminalIsAUsageError) {
  std::ofstream(settingsFile()) << "";
  // CliProcess gives the child no terminal to prompt on, so missing credentials are a usage error
  // and the site is never contacted.
  const CliResult result = Run(Retrieve());
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(CountLines(result.err), 1) << result.err;
  EXPECT_EQ(site.Targets().size(), 0u);
}

TEST_F(CliTest, AFailedSignInExitsWithOne) {
  AddMessages(Site::Box::Inbox, 2);
  // The settings hold a password, so the environment's is ignored and this first run signs in.
  const CliResult result = Run(Retrieve(), {"PAVOKE_PASSWORD=ignored"});  // the settings' password wins
  ASSERT_EQ(result.status, 0) << result.err;

  std::ofstream(settingsFile()) << "[Account]\nEmail=" << kEmail << "\nPassword=wrong\n";
  site.ClearRequests();
  const CliResult failed = Run(Retrieve());
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(CountLines(failed.err), 1) << failed.err;
  EXPECT_EQ(failed.err, "pavoke-cli: the site refused the e-mail address or password\n");
  // Only the login page was requested: the run stops right after the refusal.
  EXPECT_EQ(site.Targets(), std::vector<std::string>{Site::kLoginTarget});  // no list page
}

// Polls until `done` holds; gives up after a minute (the test then fails on
// what it checks next).
void AwaitUntil(const std::function<bool()>& done) {
  // 6000 rounds of 10 ms make the minute.
  for (int i = 0; i < 6000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

TEST_F(CliTest, CtrlCStopsTheRunWithEverythingStoredComplete) {
  AddMessages(Site::Box::Inbox, 30);
  AddMessages(Site::Box::Outbox, 5, 60);
  // A reference archive of the complete run, to compare with.
  TempDir reference;
  {
    // Retrieves from the same site into a separate folder to get the archive that a complete run
    // produces.
    const CliResult done = CliProcess::Run(Retrieve(), {reference.path().string(), {}, false});
    ASSERT_EQ(done.status, 0) << done.err;
  }
  const ArchiveContent complete = ReadArchive(reference.file("mixi_001.db"));
  ASSERT_EQ(complete.size(), 35u);
  // From here the counts cover only the interrupted run.
  site.ClearRequests();

  // A 30 ms pause slows the run so that the interrupt arrives mid-retrieval. The child keeps
  // running while the test goes on.
  CliProcess child(Retrieve({}, 30), {dir.path().string(), {}, false});
  // After four view requests the test later expects at least three messages stored.
  AwaitUntil([this] { return MessageRequests() >= 4; });
  child.Interrupt();
  const CliResult stopped = child.Wait();
  // 130 is 128 plus 2, the number of SIGINT: the usual status of a run ended by Ctrl-C.
  EXPECT_EQ(stopped.status, 130) << stopped.err;
  EXPECT_NE(stopped.err.find("stopping"), std::string::npos) << stopped.err;
  const ArchiveContent partial = ReadArchive(archive());
  EXPECT_GE(partial.size(), 3u);
  EXPECT_LT(partial.size(), complete.size());
  // Each stored message must be one the complete run also stored, with identical content, so none
  // was cut off.
  for (const auto& [key, stored] : partial) {
    ASSERT_TRUE(complete.count(key)) << key;
    EXPECT_EQ(stored, complete.at(key)) << key;  // every stored message is whole
  }

  // A later uninterrupted run fills in the rest and gives exactly the reference archive.
  const CliResult later = Run(Retrieve());
  ASSERT_EQ(later.status, 0) << later.err;
  EXPECT_EQ(ReadArchive(archive()), complete);
}

TEST_F(CliTest, ASecondCtrlCAbortsTheTransferInFlight) {
  AddMessages(Site::Box::Inbox, 3);
  const Site::Message stuck = MakeMessage(1);
  // Silent: the site does not answer this one request, so its transfer hangs until it is aborted.
  site.SetFault(Site::MessageTarget(Site::Box::Inbox, stuck.id), Site::Fault::Silent);
  CliProcess child(Retrieve(), {dir.path().string(), {}, false});
  const std::string target = Site::MessageTarget(Site::Box::Inbox, stuck.id);
  // Waits until the request that will hang has been sent.
  AwaitUntil([this, &target] { return site.CountRequests(target) >= 1; });
  child.Interrupt();
  // The first Ctrl-C asks the run to stop. The second, 300 ms later, must abort the transfer that
  // is still hanging.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  child.Interrupt();
  const CliResult result = child.Wait(60);
  // The held request is released only after the child has ended, so it can't let the transfer
  // finish on its own.
  site.ReleaseSilent();
  EXPECT_EQ(result.status, 130) << result.err;
  EXPECT_NE(result.err.find("aborting"), std::string::npos) << result.err;
  const ArchiveContent stored = ReadArchive(archive());
  // The aborted message is not in the archive.
  EXPECT_EQ(stored.count("inbox/" + stuck.id), 0u);
}

}  // namespace
