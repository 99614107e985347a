// `pavoke-cli retrieve` when it cannot start or cannot sign in: why, in one
// English line and exit status 1, the reason kept in the run record; nothing
// left behind without credentials; a prompt ended with Ctrl-D.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "store/CRunRecord.h"
#include "tests/cli/CliProcess.h"
#include "tests/cli/CliTerminal.h"
#include "tests/mixiLib/MixiTestSupport.h"
#include "tests/support/FakeMixiServer.h"
#include "tests/support/ReadFile.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using Site = FakeMixiServer;

namespace {

const char* const kEmail = "me@example.com";
const char* const kPassword = "secret";

std::set<std::string> FolderNames(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

class CliRetrieveTest : public ::testing::Test {
 protected:
  CliRetrieveTest() {
    site.SetCredentials(kEmail, kPassword);
    site.AddMessage(Site::Box::Inbox,
                    {"0123456789abcdef0123456789abcdef", 7, "相手", "件名", 2012, 3, 4, 5, 6, {"本文"}});
    WriteSettings(kEmail, kPassword);
  }

  void WriteSettings(const std::string& email, const std::string& password) const {
    std::ofstream(dir.file("pavoke.ini")) << "[Account]\nEmail=" << email << "\nPassword=" << password << "\n";
  }

  CliResult Retrieve(int port) const {
    CliProcess::Options options;
    options.folder = dir.path().string();
    return CliProcess::Run({"retrieve", "--settings", dir.file("pavoke.ini").string(), "--test-server",
                            "127.0.0.1:" + std::to_string(port), "--test-pause-ms", "0"},
                           options);
  }

  // The outcome the run record keeps for the newest run.
  std::string LastOutcome() const {
    CRunRecord record(CRunRecord::FileNameFor(dir.file("mixi_001.db").wstring()));
    record.open();
    const auto runs = record.lastRuns(1);
    return runs.empty() ? "" : runs[0].outcome;
  }

  TempDir dir;
  Site site;
};

// --- why a sign-in failed ------------------------------------------------------

struct SignInCase {
  const char* name;
  // Sets the site up; returns the port the program is sent to.
  int (*arrange)(Site& site);
  // The whole of stderr, or how it starts when `startOnly`.
  std::string message;
  bool startOnly;
  const char* outcome;  // as the run record keeps it
};

class CliSignInTest : public CliRetrieveTest, public ::testing::WithParamInterface<SignInCase> {};

TEST_P(CliSignInTest, SaysWhyInOneLineAndExitsWithOne) {
  const SignInCase& c = GetParam();
  const int port = c.arrange(site);
  ASSERT_NE(port, 0);

  const CliResult result = Retrieve(port);

  EXPECT_EQ(result.status, 1) << result.err;
  if (c.startOnly) {
    EXPECT_EQ(result.err.rfind(c.message, 0), 0u) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  } else {
    EXPECT_EQ(result.err, c.message);
  }
  EXPECT_EQ(LastOutcome(), c.outcome);
  for (const std::string& target : site.Targets()) EXPECT_EQ(target, Site::kLoginTarget);  // no page asked for
}

INSTANTIATE_TEST_SUITE_P(
    Answers, CliSignInTest,
    ::testing::Values(
        SignInCase{"WrongPassword",
                   [](Site& site) {
                     site.SetCredentials(kEmail, "changed on the site");
                     return site.port();
                   },
                   "pavoke-cli: the site refused the e-mail address or password\n", false, "sign-in-refused"},
        SignInCase{"PageWithoutTheMarker",
                   [](Site& site) {
                     site.SetRawPage(Site::kLoginTarget, "<html><body>maintenance</body></html>\n");
                     return site.port();
                   },
                   "pavoke-cli: the site answered with an unexpected page\n", false, "sign-in-unexpected"},
        SignInCase{"ErrorStatus",
                   [](Site& site) {
                     site.SetFault(Site::kLoginTarget, Site::Fault::Status500);
                     return site.port();
                   },
                   "pavoke-cli: the site answered with an unexpected page: HTTP status 500\n", false,
                   "sign-in-unexpected"},
        // The host the program talks to, then curl's own words.
        SignInCase{"NothingListening", [](Site&) { return static_cast<int>(mixitest::DeadLoopbackPort()); },
                   "pavoke-cli: cannot reach 127.0.0.1: ", true, "site-unreachable"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// --- nothing made by a retrieval that cannot start ----------------------------------

TEST_F(CliRetrieveTest, WithoutCredentialsNothingIsCreatedUntilTheyAreThere) {
  std::ofstream(dir.file("pavoke.ini")) << "";
  const CliResult refused = Retrieve(site.port());
  EXPECT_EQ(refused.status, 2) << refused.err;
  EXPECT_EQ(refused.err.rfind("pavoke-cli: no e-mail address or password", 0), 0u) << refused.err;
  EXPECT_EQ(FolderNames(dir.path()), std::set<std::string>{"pavoke.ini"});  // no archive, run record, page file
  EXPECT_TRUE(site.Targets().empty());

  // The same folder with an account: the archive is made, as the window makes it.
  WriteSettings(kEmail, kPassword);
  const CliResult done = Retrieve(site.port());
  ASSERT_EQ(done.status, 0) << done.err;
  EXPECT_TRUE(fs::is_regular_file(dir.file("mixi_001.db")));
}

// An archive that is there but unusable is refused first, and left as it was.
TEST_F(CliRetrieveTest, AnUnusableArchiveIsRefusedBeforeTheCredentialsAreNeeded) {
  std::ofstream(dir.file("pavoke.ini")) << "";
  const std::string garbage(4096, 'x');
  std::ofstream(dir.file("mixi_001.db")) << garbage;
  const CliResult result = Retrieve(site.port());
  EXPECT_EQ(result.status, 3) << result.err;
  EXPECT_EQ(FolderNames(dir.path()), (std::set<std::string>{"mixi_001.db", "pavoke.ini"}));
  EXPECT_EQ(ReadFile(dir.file("mixi_001.db")), garbage);
  EXPECT_TRUE(site.Targets().empty());
}

// --- Ctrl-D at a prompt ------------------------------------------------------------

struct PromptStep {
  const char* prompt;  // waited for
  const char* typed;   // then typed; "\x04" is Ctrl-D
  bool echo;           // the prompt's echo
};

struct CtrlDCase {
  const char* name;
  std::vector<PromptStep> steps;
};

class CtrlDTest : public ::testing::TestWithParam<CtrlDCase> {};

TEST_P(CtrlDTest, TheErrorStartsOnALineOfItsOwn) {
  TempDir dir;
  std::ofstream(dir.file("empty.ini")) << "";
  const std::string settings = dir.file("empty.ini").string();
  const std::string archive = dir.file("mixi_001.db").string();

  // Never the real site, should the run get as far as signing in.
  CliTerminal terminal({"retrieve", "--settings", settings, "--archive", archive, "--test-server", "127.0.0.1:9"});
  ASSERT_GE(terminal.child(), 0);
  for (const PromptStep& step : GetParam().steps) {
    ASSERT_TRUE(terminal.ReadUntil(step.prompt)) << terminal.seen();
    ASSERT_TRUE(terminal.AwaitEcho(step.echo)) << step.prompt;
    ASSERT_TRUE(terminal.Type(step.typed));
  }
  terminal.ReadUntil("\n");  // what follows the last prompt, up to the end of the error line
  terminal.ReadUntil("or PAVOKE_PASSWORD");
  const int status = terminal.Wait();
  const std::string& seen = terminal.seen();

  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << "status " << status;
  const std::size_t error = seen.find("pavoke-cli: no e-mail address or password");
  ASSERT_NE(error, std::string::npos) << seen;
  EXPECT_EQ(seen[error - 1], '\n') << seen;  // not stuck to the prompt
  const std::size_t password = seen.find("Password: ");
  if (password != std::string::npos) {
    EXPECT_EQ(seen[password - 1], '\n') << seen;
  }
  EXPECT_EQ(FolderNames(dir.path()), std::set<std::string>{"empty.ini"});
}

INSTANTIATE_TEST_SUITE_P(
    Prompts, CtrlDTest,
    ::testing::Values(CtrlDCase{"AtTheAddress", {{"E-mail: ", "\x04", true}}},
                      CtrlDCase{"AtThePassword",
                                {{"E-mail: ", "me@example.com\n", true}, {"Password: ", "\x04", false}}},
                      // Ctrl-D after some text ends the read without a line break.
                      CtrlDCase{"AfterPartOfTheAddress",
                                {{"E-mail: ", "me@exa\x04\x04", true}, {"Password: ", "\x04", false}}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
