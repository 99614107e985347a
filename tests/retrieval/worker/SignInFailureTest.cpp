// A sign-in that fails ends the run at once as a site error that keeps the
// web client's reason; the run record keeps that reason as the run's outcome.
#include "tests/mixiLib/MixiTestSupport.h"
#include "tests/retrieval/worker/WorkerFixture.h"

namespace {

// One way for the sign-in to fail, with the failure code expected and the text key the run record
// must store for it.
struct SignInCase {
  const char* name;
  // May break the fake site, or set `port` to a loopback port with no listener.
  void (*arrange)(FakeMixiServer& site, std::uint16_t& port);
  FailureReason reason;
  const char* outcomeKey;  // as the run record keeps it
};

class SignInFailureTest : public WorkerFixture, public ::testing::WithParamInterface<SignInCase> {};

TEST_P(SignInFailureTest, EndsTheRunWithTheReasonAndTheRecordKeepsIt) {
  AddMessages(Box::Inbox, 1, 2);
  GetParam().arrange(site, port);
  // `Settings` falls back to the site's own port when `port` is 0, so an unreachable case left at
  // 0 would reach the live site and test nothing.
  ASSERT_FALSE(GetParam().reason == FailureReason::SiteUnreachable && port == 0) << "no free loopback port";

  Run();

  EXPECT_EQ(reporter.lastStage, StageError);
  EXPECT_EQ(reporter.LastStageText(), "メッセージ取得中にエラーが発生しました。");
  EXPECT_EQ(reporter.outcome.end, RunEnd::SiteError);
  EXPECT_EQ(reporter.outcome.reason.reason, GetParam().reason) << FailureReasonText(reporter.outcome.reason);
  EXPECT_TRUE(reporter.outcome.missing.empty());
  // `Count` counts requests whose target starts with the prefix; zero list requests shows the run
  // stopped right after the sign-in.
  EXPECT_EQ(Count("/list_message.pl"), 0);  // no page after a failed sign-in

  CRunRecord record(CRunRecord::FileNameFor(archive.wstring()));
  record.open();
  const std::vector<CRunRecord::Run> runs = record.lastRuns(1);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].outcome, GetParam().outcomeKey);
  EXPECT_FALSE(runs[0].ended.empty());
  // The stored key must map back to the same code through `FailureReasonFromKey`.
  EXPECT_EQ(FailureReasonFromKey(runs[0].outcome), GetParam().reason);  // read back as the same code
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, SignInFailureTest,
    ::testing::Values(
        SignInCase{"WrongPassword",
                   [](FakeMixiServer& site, std::uint16_t&) { site.SetCredentials("me@example.com", "other"); },
                   FailureReason::SignInRefused, "sign-in-refused"},
        SignInCase{"PageWithoutTheMarker",
                   [](FakeMixiServer& site, std::uint16_t&) {
                     // This page answers but is no sign-in result; like the 500 case it maps to
                     // SignInUnexpected, while only rejected credentials map to SignInRefused.
                     site.SetRawPage(FakeMixiServer::kLoginTarget, "<html><body>maintenance</body></html>");
                   },
                   FailureReason::SignInUnexpected, "sign-in-unexpected"},
        SignInCase{"ErrorStatus",
                   [](FakeMixiServer& site, std::uint16_t&) {
                     site.SetFault(FakeMixiServer::kLoginTarget, FakeMixiServer::Fault::Status500);
                   },
                   FailureReason::SignInUnexpected, "sign-in-unexpected"},
        SignInCase{"NothingListening",
                   [](FakeMixiServer&, std::uint16_t& port) { port = mixitest::DeadLoopbackPort(); },
                   FailureReason::SiteUnreachable, "site-unreachable"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
