// FetchMessageList and FetchMessage against the loopback site: why a page
// could not be had, the bool operations' answers for the same faults, and a
// lapsed session (one new sign-in, paced by the pause).
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "mixiLib/CMixi.h"
#include "tests/mixiLib/MixiTestSupport.h"
#include "tests/support/FakeMixiServer.h"

namespace {

using mixitest::kEmail;
using mixitest::kPassword;
using mixitest::IdFor;
using mixitest::WideId;
using mixitest::NumberedMessages;
using mixitest::ClientFor;
using mixitest::DeadLoopbackPort;
using mixitest::SignInFormPage;
using Box = FakeMixiServer::Box;
using Fault = FakeMixiServer::Fault;
using Targets = std::vector<std::string>;

const std::string kList1 = FakeMixiServer::ListTarget(Box::Inbox, 1);
const std::string kList2 = FakeMixiServer::ListTarget(Box::Inbox, 2);
const std::string kMessage1 = FakeMixiServer::MessageTarget(Box::Inbox, IdFor(1));

class PageFetchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    site.SetCredentials(kEmail, kPassword);
    site.SetMessages(Box::Inbox, NumberedMessages(25));
    mixi = ClientFor(site);
    mixi->SetTimeouts({5000, 1});
    // Each pause notes how many requests the site had seen by then, so a
    // test can tell where in the sequence it came.
    mixi->SetPause([this] {
      pausedAfter.push_back(site.Requests().size());
      const bool go = pauseAnswers.empty() || pauseAnswers.front();
      if (!pauseAnswers.empty()) pauseAnswers.erase(pauseAnswers.begin());
      return go;
    });
  }

  PageResult FetchList() { return mixi->FetchMessageList(ids, more, nullptr, InboxListParams()); }
  PageResult FetchMessage1() { return mixi->FetchMessage(WideId(1), record, InboxPageParams()); }

  // Signed in, then the site forgets the session; the log starts afresh.
  void SignInAndLapse() {
    ASSERT_TRUE(mixi->Login());
    site.ExpireSessions();
    site.ClearRequests();
  }

  FakeMixiServer site;
  std::unique_ptr<CMixi> mixi;
  IdTextList ids;
  bool more = true;
  CMixiMessage record;
  std::vector<std::size_t> pausedAfter;
  std::vector<bool> pauseAnswers;  // what the pauses answer in turn; then true
};

// ---------------------------------------------------------------------------
// A fault on the page: the reason, and nothing scanned or parsed.

struct FaultCase {
  const char* name;
  Fault fault;
  FailureReason reason;
  const char* detail;  // nullptr: any non-empty detail
  bool read;           // what the bool operations answer
};

class PageFaultTest : public PageFetchTest, public ::testing::WithParamInterface<FaultCase> {
 protected:
  void ExpectResult(const PageResult& result) {
    const FaultCase& c = GetParam();
    EXPECT_EQ(result.reason, c.reason) << result.detail;
    if (c.detail != nullptr) {
      EXPECT_EQ(result.detail, c.detail);
    } else {
      EXPECT_FALSE(result.detail.empty());
    }
  }
};

TEST_P(PageFaultTest, ListPageFaultGivesItsReasonAndScansNothing) {
  ASSERT_TRUE(mixi->Login());
  mixi->m_nPage = 2;
  site.SetFault(kList2, GetParam().fault, 1);
  ExpectResult(FetchList());
  EXPECT_TRUE(ids.empty());
  EXPECT_FALSE(more);
  EXPECT_EQ(mixi->m_nPage, 2);
  // One request for the page: a fault is no lapsed session.
  EXPECT_EQ(site.Targets(), (Targets{"/login.pl", kList2}));
  EXPECT_TRUE(pausedAfter.empty());

  site.SetFault(kList2, GetParam().fault, 1);
  more = true;
  EXPECT_EQ(mixi->GetMessageList(ids, more, InboxListParams()), GetParam().read);
  EXPECT_TRUE(ids.empty());
  EXPECT_FALSE(more);
}

TEST_P(PageFaultTest, MessagePageFaultGivesItsReasonAndLeavesTheRecord) {
  site.SetFault(kMessage1, GetParam().fault, 1);
  record.userId = 5;
  record.body = L"kept";
  ExpectResult(FetchMessage1());
  EXPECT_EQ(record.userId, 5);
  EXPECT_EQ(record.body, L"kept");
  EXPECT_EQ(site.Targets(), (Targets{"/login.pl", kMessage1}));

  site.SetFault(kMessage1, GetParam().fault, 1);
  EXPECT_EQ(mixi->GetMessage(WideId(1), record, InboxPageParams()), GetParam().read);
  EXPECT_EQ(record.userId, 5);
  EXPECT_EQ(record.body, L"kept");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, PageFaultTest,
    ::testing::Values(FaultCase{"Status500", Fault::Status500, FailureReason::HttpStatus, "500", true},
                      FaultCase{"Empty", Fault::Empty, FailureReason::TransferFailed, "empty response", false},
                      FaultCase{"Huge", Fault::Huge, FailureReason::ResponseCut, "", true},
                      FaultCase{"ClosedMidResponse", Fault::CloseMidResponse, FailureReason::TransferFailed, nullptr,
                                false},
                      FaultCase{"Silent", Fault::Silent, FailureReason::TimedOut, nullptr, false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(PageFetchTest, PagesWithoutFaultsAreReadWithNoExtraRequest) {
  ASSERT_TRUE(FetchList().ok());
  EXPECT_EQ(ids.size(), 20u);
  EXPECT_TRUE(more);
  ASSERT_TRUE(FetchList().ok());
  EXPECT_EQ(ids.size(), 25u);
  EXPECT_FALSE(more);
  const PageResult message = FetchMessage1();
  EXPECT_TRUE(message.ok()) << FailureReasonText(message);
  EXPECT_EQ(record.userId, 1001);
  EXPECT_EQ(site.Targets(), (Targets{"/login.pl", kList1, kList2, kMessage1}));
  EXPECT_TRUE(pausedAfter.empty());
}

TEST_F(PageFetchTest, MessagePageWithoutUserLinkIsReadButNotStorable) {
  // An id the site does not know: a page, but no message on it.
  const PageResult result = mixi->FetchMessage(WideId(99), record, InboxPageParams());
  EXPECT_EQ(result.reason, FailureReason::NoUserLink);
  EXPECT_TRUE(mixi->GetMessage(WideId(99), record, InboxPageParams()));
  EXPECT_EQ(record.userId, 0);
}

// ---------------------------------------------------------------------------
// No sign-in yet.

TEST_F(PageFetchTest, RefusedFirstSignInRequestsNoPage) {
  site.SetCredentials(kEmail, "not the client's");
  more = true;
  EXPECT_EQ(FetchList().reason, FailureReason::SignInRefused);
  EXPECT_TRUE(more);  // left as the caller set it
  EXPECT_EQ(FetchMessage1().reason, FailureReason::SignInRefused);
  EXPECT_EQ(site.Targets(), (Targets{"/login.pl", "/login.pl"}));
  EXPECT_TRUE(pausedAfter.empty());
}

TEST_F(PageFetchTest, UnreachableSiteIsASignInFailureWithTheTransportsText) {
  const std::uint16_t port = DeadLoopbackPort();
  ASSERT_NE(port, 0);
  mixi->SetServer(L"127.0.0.1", port);
  const PageResult result = FetchList();
  EXPECT_EQ(result.reason, FailureReason::SiteUnreachable);
  EXPECT_EQ(result.detail.rfind("127.0.0.1: ", 0), 0u) << result.detail;
  EXPECT_NE(result.detail.find(std::to_string(port)), std::string::npos) << result.detail;
}

TEST_F(PageFetchTest, AbortFlagGivesAbortedNotAFailure) {
  std::atomic<bool> abort{true};
  mixi->SetAbortFlag(&abort);
  EXPECT_EQ(FetchList().reason, FailureReason::Aborted);  // before any sign-in
  abort = false;
  ASSERT_TRUE(mixi->Login());
  abort = true;
  EXPECT_EQ(FetchMessage1().reason, FailureReason::Aborted);
  EXPECT_EQ(site.Targets(), (Targets{"/login.pl"}));
}

// ---------------------------------------------------------------------------
// A lapsed session.

TEST_F(PageFetchTest, LapsedSessionSignsInOnceAndReadsTheListPage) {
  SignInAndLapse();
  const PageResult result = FetchList();
  ASSERT_TRUE(result.ok()) << FailureReasonText(result);
  EXPECT_EQ(ids.size(), 20u);
  EXPECT_TRUE(more);
  EXPECT_EQ(mixi->m_nPage, 2);
  EXPECT_EQ(site.Targets(), (Targets{kList1, "/login.pl", kList1}));
  // Before the new sign-in, and before the repeated page.
  EXPECT_EQ(pausedAfter, (std::vector<std::size_t>{1, 2}));
  const auto requests = site.Requests();
  EXPECT_EQ(requests[1].method, "POST");
  EXPECT_EQ(requests[1].body, mixi->LoginData());
  EXPECT_EQ(requests[2].method, "GET");
  EXPECT_TRUE(requests[2].hadSession);

  // The new session holds: the next page costs one request.
  ASSERT_TRUE(FetchList().ok());
  EXPECT_EQ(site.Targets(), (Targets{kList1, "/login.pl", kList1, kList2}));
  EXPECT_EQ(pausedAfter.size(), 2u);
}

TEST_F(PageFetchTest, LapsedSessionSignsInOnceAndReadsTheMessagePage) {
  SignInAndLapse();
  const PageResult result = FetchMessage1();
  ASSERT_TRUE(result.ok()) << FailureReasonText(result);
  EXPECT_EQ(record.userId, 1001);
  EXPECT_EQ(record.body, L"body of 1");
  EXPECT_EQ(site.Targets(), (Targets{kMessage1, "/login.pl", kMessage1}));
  EXPECT_EQ(pausedAfter, (std::vector<std::size_t>{1, 2}));
}

TEST_F(PageFetchTest, LapseWithTheSignInRefusedGivesSignInRefused) {
  SignInAndLapse();
  site.SetCredentials(kEmail, "changed on the site");
  EXPECT_EQ(FetchList().reason, FailureReason::SignInRefused);
  EXPECT_TRUE(ids.empty());
  EXPECT_FALSE(more);
  EXPECT_EQ(site.Targets(), (Targets{kList1, "/login.pl"}));
  EXPECT_EQ(pausedAfter, (std::vector<std::size_t>{1}));
  // Nothing from the sign-in page ends up in a record either.
  EXPECT_EQ(FetchMessage1().reason, FailureReason::SignInRefused);
  EXPECT_EQ(record.userId, 0);
}

TEST_F(PageFetchTest, FormThatStaysAfterTheNewSignInGivesSignInForm) {
  // Served for signed-in requests too: signing in again does not help.
  site.SetRawPage(kList1, SignInFormPage());
  site.SetRawPage(kMessage1, SignInFormPage());
  ASSERT_TRUE(mixi->Login());
  site.ClearRequests();
  more = true;
  EXPECT_EQ(FetchList().reason, FailureReason::SignInForm);
  EXPECT_TRUE(ids.empty());
  EXPECT_FALSE(more);
  EXPECT_EQ(site.Targets(), (Targets{kList1, "/login.pl", kList1}));
  EXPECT_EQ(pausedAfter.size(), 2u);
  // The bool operation: the page was read, and the walk ends.
  more = true;
  EXPECT_TRUE(mixi->GetMessageList(ids, more, InboxListParams()));
  EXPECT_FALSE(more);
  EXPECT_TRUE(ids.empty());

  site.ClearRequests();
  EXPECT_EQ(FetchMessage1().reason, FailureReason::SignInForm);
  EXPECT_EQ(site.Targets(), (Targets{kMessage1, "/login.pl", kMessage1}));
  EXPECT_EQ(record.userId, 0);
}

struct PauseCase {
  const char* name;
  std::vector<bool> answers;
  Targets targets;  // what the site saw
};

class LapsePauseTest : public PageFetchTest, public ::testing::WithParamInterface<PauseCase> {};

TEST_P(LapsePauseTest, PauseThatSaysStopAbortsWithNoFurtherRequest) {
  SignInAndLapse();
  pauseAnswers = GetParam().answers;
  EXPECT_EQ(FetchList().reason, FailureReason::Aborted);
  EXPECT_TRUE(ids.empty());
  EXPECT_EQ(site.Targets(), GetParam().targets);
  EXPECT_EQ(pausedAfter.size(), GetParam().answers.size());
}

INSTANTIATE_TEST_SUITE_P(Pauses, LapsePauseTest,
                         ::testing::Values(PauseCase{"BeforeTheSignIn", {false}, {kList1}},
                                           PauseCase{"BeforeTheRepeat", {true, false}, {kList1, "/login.pl"}}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
