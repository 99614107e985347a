// pavoke-cli when a retrieval cannot get everything: exit status 4 with one
// line per missing id or list page, `status` before and after the next run
// has recovered them, and exit 3 when the archive cannot be written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "tests/cli/CliProcess.h"
#include "tests/support/FakeMixiServer.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using Site = FakeMixiServer;

namespace {

// Counts the '\n' characters, so a last line without a newline is not counted.
int CountLines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// The id is 0xdef000 + n as 32 hex digits (n = 3 gives "...def003"); the user alternates between
// 300 and 301 with n's parity, and the day is 1 + n.
Site::Message MakeMessage(int n) {
  char id[33];
  std::snprintf(id, sizeof id, "%032x", 0xdef000 + n);
  return {id, 300 + n % 2, "相手" + std::to_string(n % 2), "件名 " + std::to_string(n), 2011, 2, 1 + n, 10, 0,
          {"本文 " + std::to_string(n)}};
}

class CliMissingTest : public ::testing::Test {
 protected:
  // The settings file carries the same credentials the site accepts, so signing in succeeds; the
  // inbox holds messages 1 to 3 and the outbox holds message 9.
  CliMissingTest() {
    site.SetCredentials("me@example.com", "secret");
    std::ofstream(dir.file("pavoke.ini")) << "[Account]\nEmail=me@example.com\nPassword=secret\n";
    for (int n = 1; n <= 3; ++n) site.AddMessage(Site::Box::Inbox, MakeMessage(n));
    site.AddMessage(Site::Box::Outbox, MakeMessage(9));
  }

  CliResult Run(std::vector<std::string> args, bool asNobody = false) const {
    // The child runs in the temporary folder, so the archive and its runs record are created
    // there; asNobody runs it as the unprivileged user.
    return CliProcess::Run(args, {dir.path().string(), {}, asNobody});
  }
  CliResult Retrieve(bool quick = false, bool asNobody = false) const {
    std::vector<std::string> args{"retrieve", "--settings", dir.file("pavoke.ini").string(), "--test-server",
                                  "127.0.0.1:" + std::to_string(site.port()), "--test-pause-ms", "0"};
    if (quick) args.push_back("--quick");
    return Run(args, asNobody);
  }
  static std::string IdOf(int n) { return MakeMessage(n).id; }

  TempDir dir;
  Site site;
};

TEST_F(CliMissingTest, MissingMessagesExitWithFourAndAreFetchedByTheNextQuickRun) {
  // Every inbox message view answers 500, while the outbox message and all list pages still
  // succeed.
  for (int n = 1; n <= 3; ++n) site.SetFault(Site::MessageTarget(Site::Box::Inbox, IdOf(n)), Site::Fault::Status500);

  const CliResult first = Retrieve();
  EXPECT_EQ(first.status, 4) << first.err;
  EXPECT_NE(first.out.find("メッセージ取得終了（未取得 3件）"), std::string::npos) << first.out;
  for (int n = 1; n <= 3; ++n) {
    EXPECT_NE(first.err.find("missing: inbox message " + IdOf(n) + ": HTTP status 500"), std::string::npos)
        << first.err;
  }

  const CliResult before = Run({"status", "--json"});
  // status also exits with 4 while anything is still recorded as missing.
  EXPECT_EQ(before.status, 4) << before.err;
  const nlohmann::json report = nlohmann::json::parse(before.out);
  ASSERT_EQ(report.at("missing").size(), 3u) << before.out;
  EXPECT_EQ(report.at("missing")[0].at("reason"), "http-status");
  EXPECT_EQ(report.at("missing")[0].at("attempts"), 1);
  EXPECT_EQ(report.at("runs")[0].at("mode"), "full");
  EXPECT_EQ(report.at("runs")[0].at("front_end"), "command-line");
  EXPECT_EQ(report.at("runs")[0].at("boxes").at("inbox").at("failed"), 3);
  EXPECT_TRUE(report.at("gone_online").empty());

  site.ClearFaults();
  // Earlier requests are cleared so that Targets() afterwards holds only the second run's
  // requests.
  site.ClearRequests();
  const CliResult second = Retrieve(/*quick=*/true);
  EXPECT_EQ(second.status, 0) << second.err;
  int views = 0;
  // rfind with position 0 is a prefix test on the request target.
  for (const auto& target : site.Targets()) views += target.rfind("/view_message.pl", 0) == 0;
  // The quick run views only the three missing messages; outbox message 9, already archived, is
  // not fetched again.
  EXPECT_EQ(views, 3);  // exactly the missing ones

  const CliResult after = Run({"status"});
  EXPECT_EQ(after.status, 0) << after.out;
  EXPECT_NE(after.out.find("Nothing is missing."), std::string::npos) << after.out;
}

TEST_F(CliMissingTest, AFailedListPageExitsWithFour) {
  site.SetFault(Site::ListTarget(Site::Box::Outbox, 1), Site::Fault::Status500, 1);
  const CliResult result = Retrieve();
  EXPECT_EQ(result.status, 4) << result.err;
  // No message is missing here; the count after the comma is the one failed list page.
  EXPECT_NE(result.out.find("メッセージ取得終了（未取得 0件、一覧 1頁）"), std::string::npos) << result.out;
  EXPECT_NE(result.err.find("missing: outbox list page 1: HTTP status 500"), std::string::npos) << result.err;
}

TEST_F(CliMissingTest, StatusShowsMessagesGoneOnlineAndKeepsThem) {
  ASSERT_EQ(Retrieve().status, 0);
  // Message 1 is no longer on the site's inbox, but the archive keeps it and status reports it as
  // gone online.
  site.SetMessages(Site::Box::Inbox, {MakeMessage(3), MakeMessage(2)});  // 1 deleted on the site
  ASSERT_EQ(Retrieve().status, 0);

  const CliResult status = Run({"status", "--json"});
  EXPECT_EQ(status.status, 0) << status.out;
  const nlohmann::json report = nlohmann::json::parse(status.out);
  ASSERT_EQ(report.at("gone_online").size(), 1u) << status.out;
  EXPECT_EQ(report.at("gone_online")[0].at("id"), IdOf(1));
  const CliResult list = Run({"list", "inbox"});
  EXPECT_NE(list.out.find(IdOf(1)), std::string::npos);  // still archived
}

TEST_F(CliMissingTest, StatusOfAnArchiveWithoutRecordSaysSoAndCreatesNothing) {
  ASSERT_EQ(Retrieve().status, 0);
  // Without the runs record, status must say so and must not recreate the file.
  fs::remove(dir.file("mixi_001.runs.db"));
  const CliResult status = Run({"status"});
  EXPECT_EQ(status.status, 0) << status.err;
  EXPECT_NE(status.out.find("No retrieval has been recorded"), std::string::npos) << status.out;
  EXPECT_FALSE(fs::exists(dir.file("mixi_001.runs.db")));
}

TEST_F(CliMissingTest, AnArchiveThatCannotBeWrittenExitsWithThreeAfterTheFirstMessagePage) {
  // Made by root, read-only for the unprivileged user the program runs as.
  ASSERT_EQ(Retrieve().status, 0);
  site.AddMessage(Site::Box::Inbox, MakeMessage(4));
  site.AddMessage(Site::Box::Inbox, MakeMessage(5));
  // The folder is opened to everyone, but the archive is 0644, so the unprivileged run can read it
  // and not write it; messages 4 and 5 give the run something new to store.
  fs::permissions(dir.path(), fs::perms::all);
  fs::permissions(dir.file("mixi_001.db"), fs::perms(0644));
  fs::permissions(dir.file("mixi_001.runs.db"), fs::perms(0666));
  fs::permissions(dir.file("pavoke.ini"), fs::perms(0644));
  site.ClearRequests();

  const CliResult result = Retrieve(false, /*asNobody=*/true);

  EXPECT_EQ(result.status, 3) << result.err;
  EXPECT_NE(result.err.find("could not be read or written"), std::string::npos) << result.err;
  int views = 0;
  for (const auto& target : site.Targets()) views += target.rfind("/view_message.pl", 0) == 0;
  // Exactly one message view shows the run stops at the first message page that cannot be stored,
  // not after trying them all.
  EXPECT_EQ(views, 1);
  EXPECT_GE(CountLines(result.err), 1);
}

}  // namespace
