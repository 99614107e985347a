// CHttpInet against the loopback stand-in of the site: the stage model and
// handle reuse, cookies, redirects, request headers, the response buffer and
// the ways a transfer fails.
#include "mixiLib/CHttpInet.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "tests/mixiLib/MixiTestSupport.h"
#include "tests/support/FakeMixiServer.h"

namespace {

using mixitest::kEmail;
using mixitest::kPassword;
using mixitest::IdFor;
using mixitest::NumberedMessages;
using mixitest::DeadLoopbackPort;
using Box = FakeMixiServer::Box;

// This is the form body the fake site accepts for the credentials set in SetUp; other tests post
// wrong values to get the page without the refresh marker.
const std::string kForm = std::string("email=") + kEmail + "&password=" + kPassword;

class CHttpInetTest : public ::testing::Test {
 protected:
  // Each test gets its own fake site with three inbox messages. Agent and server are set here, so
  // tests start at stage 1.
  void SetUp() override {
    site.SetCredentials(kEmail, kPassword);
    site.SetMessages(Box::Inbox, NumberedMessages(3));
    http.SetAgent(L"Pavoke");
    http.SetServerName(L"127.0.0.1", static_cast<std::uint16_t>(site.port()));
  }

  // Posts the sign-in form; the session cookie then lives in http's share.
  bool SignIn(const std::string& form = kForm) {
    // Verb, object and body are set before Request; each setter lowers the stage, so Request opens
    // whatever handle that step needs.
    http.SetVerb(L"POST");
    http.SetObjectName(L"/login.pl");
    http.SetOptional(form);
    return http.Request();
  }

  bool Get(const std::string& target) {
    // An empty optional body keeps an earlier POST form from going out with this GET.
    http.SetVerb(L"GET");
    // The target is widened char by char, so only ASCII targets convert correctly.
    http.SetObjectName(std::wstring(target.begin(), target.end()));
    http.SetOptional("");
    return http.Request();
  }

  // The string holds exactly ResponseSize bytes of the buffer.
  std::string Response() const { return std::string(http.Response(), http.ResponseSize()); }

  FakeMixiServer site;
  CHttpInet http;
};

TEST_F(CHttpInetTest, FreshObjectClosesHarmlesslyAndStartsAtStageZero) {
  // Closing twice and reading the size of an object that never sent anything must not fail and
  // must leave the stage at 0.
  CHttpInet fresh;
  EXPECT_EQ(fresh.Stage(), 0);
  fresh.Close();
  fresh.Close();
  EXPECT_EQ(fresh.Stage(), 0);
  EXPECT_EQ(fresh.ResponseSize(), 0u);
}

TEST_F(CHttpInetTest, SignInCookieGoesWithLaterRequestsOnTheSameConnection) {
  ASSERT_TRUE(SignIn());
  EXPECT_NE(Response().find(FakeMixiServer::kRefreshMarker), std::string::npos);
  // Stage 4 follows a successful request; the next Get lowers it to 2 and climbs back to 4.
  EXPECT_EQ(http.Stage(), 4);

  const std::string list = FakeMixiServer::ListTarget(Box::Inbox, 1);
  ASSERT_TRUE(Get(list));
  EXPECT_EQ(http.Stage(), 4);
  EXPECT_NE(Response().find("view_message.pl?id=" + IdFor(3)), std::string::npos);

  const auto requests = site.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].body, kForm);
  EXPECT_EQ(requests[1].method, "GET");
  EXPECT_EQ(requests[1].target, list);
  EXPECT_TRUE(requests[1].hadSession);
  // A new object name made a new request handle, but the internet handle and
  // the connection were kept: the same TCP connection carried both.
  EXPECT_EQ(requests[0].remotePort, requests[1].remotePort);
}

TEST_F(CHttpInetTest, SetAgentEvenWithTheSameTextReopensEverything) {
  ASSERT_TRUE(SignIn());
  // Passing the same agent text still drops the stage to 0, so the setter does not compare with
  // the old value.
  http.SetAgent(L"Pavoke");
  EXPECT_EQ(http.Stage(), 0);
  ASSERT_TRUE(Get(FakeMixiServer::ListTarget(Box::Inbox, 1)));
  const auto requests = site.Requests();
  ASSERT_EQ(requests.size(), 2u);
  // A new internet handle: new connection, and the cookies of the old one are gone.
  EXPECT_NE(requests[0].remotePort, requests[1].remotePort);
  EXPECT_FALSE(requests[1].hadSession);
}

TEST_F(CHttpInetTest, SettersLowerTheStageAsFarAsTheirStep) {
  struct Case {
    const char* name;
    void (*change)(CHttpInet&);
    int stage;
  };
  // Each case signs in again to reach stage 4, then calls one setter. The stage shows how far back
  // the next Request must rebuild; verb and object both reopen the request handle.
  const Case cases[] = {
      {"agent", [](CHttpInet& h) { h.SetAgent(L"x"); }, 0},
      {"server", [](CHttpInet& h) { h.SetServerName(L"127.0.0.1", 1); }, 1},
      {"verb", [](CHttpInet& h) { h.SetVerb(L"GET"); }, 2},
      {"object", [](CHttpInet& h) { h.SetObjectName(L"/"); }, 2},
      {"optional", [](CHttpInet& h) { h.SetOptional(""); }, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    http.SetAgent(L"Pavoke");
    http.SetServerName(L"127.0.0.1", static_cast<std::uint16_t>(site.port()));
    ASSERT_TRUE(SignIn());
    ASSERT_EQ(http.Stage(), 4);
    c.change(http);
    EXPECT_EQ(http.Stage(), c.stage);
  }
}

TEST_F(CHttpInetTest, OnlyANewBodyResendsOnTheSameRequestHandle) {
  // Wrong credentials still return true: the read succeeded, and only the missing refresh marker
  // shows that sign-in failed.
  ASSERT_TRUE(SignIn("email=wrong&password=wrong"));
  EXPECT_EQ(Response().find(FakeMixiServer::kRefreshMarker), std::string::npos);
  http.SetOptional(kForm);
  // Only SetOptional changed, so the stage drops to 3 and Request sends a second POST to /login.pl
  // with the new body on the same handle.
  EXPECT_EQ(http.Stage(), 3);
  ASSERT_TRUE(http.Request());
  EXPECT_NE(Response().find(FakeMixiServer::kRefreshMarker), std::string::npos);
  const auto requests = site.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].method, "POST");
  EXPECT_EQ(requests[1].target, "/login.pl");
  EXPECT_EQ(requests[1].body, kForm);
}

TEST_F(CHttpInetTest, RequestWithNothingChangedOnlyReadsAgainAndGetsNothing) {
  ASSERT_TRUE(SignIn());
  ASSERT_GT(http.ResponseSize(), 0u);
  // At stage 4 Request sends nothing, returns true and leaves the response size at 0, while the
  // site still counts one request.
  EXPECT_TRUE(http.Request());
  EXPECT_EQ(http.ResponseSize(), 0u);
  EXPECT_EQ(site.Requests().size(), 1u);
}

TEST_F(CHttpInetTest, SendsNoHeaderBeyondHostAgentLengthAndCookie) {
  // A body over 1 KB would make curl ask for "100-continue" by default.
  const std::string longForm = kForm + "&padding=" + std::string(3000, 'p');
  // The 3000-byte padding puts the body past that limit, so any Expect header would show up in the
  // check below.
  ASSERT_TRUE(SignIn(longForm));
  ASSERT_TRUE(Get(FakeMixiServer::ListTarget(Box::Inbox, 1)));
  const auto requests = site.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].body, longForm);
  for (const auto& request : requests) {
    SCOPED_TRACE(request.method);
    for (const auto& [name, value] : request.headers) {
      // httplib adds the peer's address and port as pseudo headers.
      if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT") continue;
      const bool allowed = name == "Host" || name == "User-Agent" || name == "Content-Length" || name == "Cookie";
      EXPECT_TRUE(allowed) << name << ": " << value;
    }
    const auto agent = request.headers.find("User-Agent");
    ASSERT_NE(agent, request.headers.end());
    EXPECT_EQ(agent->second, "Pavoke");
  }
  EXPECT_EQ(requests[1].headers.count("Cookie"), 1u);
}

TEST_F(CHttpInetTest, FollowsRedirects) {
  ASSERT_TRUE(SignIn());
  const std::string list = FakeMixiServer::ListTarget(Box::Inbox, 1);
  site.AddRedirect("/moved", list);
  ASSERT_TRUE(Get("/moved"));
  EXPECT_NE(Response().find("view_message.pl?id=" + IdFor(1)), std::string::npos);
  EXPECT_EQ(http.ResponseStatus(), 200);  // the page's status, not the redirect's 302
  // Targets lists every request the site saw, the redirect hop included.
  EXPECT_EQ(site.Targets(), (std::vector<std::string>{"/login.pl", "/moved", list}));
}

TEST_F(CHttpInetTest, RedirectLoopFailsInsteadOfSpinning) {
  // The two redirects point at each other; Get must return false rather than loop.
  site.AddRedirect("/a", "/b");
  site.AddRedirect("/b", "/a");
  EXPECT_FALSE(Get("/a"));
}

TEST_F(CHttpInetTest, ResponseLongerThanTheBufferIsCutAtItsSize) {
  ASSERT_TRUE(SignIn());
  const std::string list = FakeMixiServer::ListTarget(Box::Inbox, 1);
  site.SetFault(list, FakeMixiServer::Fault::Huge);
  ASSERT_TRUE(Get(list));
  // The bytes past the buffer size are dropped, and Request still returns true.
  EXPECT_EQ(http.ResponseSize(), CHttpInet::kResponseBufferSize);
  // The page's start is what was kept.
  EXPECT_EQ(Response().rfind("<html>", 0), 0u);
  // The next request works normally.
  site.ClearFaults();
  ASSERT_TRUE(Get(list));
  EXPECT_LT(http.ResponseSize(), 10000u);
}

TEST_F(CHttpInetTest, EmptyResponseIsReadAsEmpty) {
  ASSERT_TRUE(SignIn());
  const std::string list = FakeMixiServer::ListTarget(Box::Inbox, 1);
  site.SetFault(list, FakeMixiServer::Fault::Empty);
  ASSERT_TRUE(Get(list));
  EXPECT_EQ(http.ResponseSize(), 0u);
}

TEST_F(CHttpInetTest, ConnectionRefusedIsASendFailure) {
  const std::uint16_t port = DeadLoopbackPort();
  ASSERT_NE(port, 0);
  http.SetServerName(L"127.0.0.1", port);
  EXPECT_FALSE(SignIn());
  // A failed send leaves the stage at 3, so the request is still pending and the next Request
  // sends it again.
  EXPECT_EQ(http.Stage(), 3);
}

TEST_F(CHttpInetTest, ConnectionClosedMidResponseIsASendFailure) {
  ASSERT_TRUE(SignIn());
  const std::uint32_t signInSize = http.ResponseSize();
  const std::string list = FakeMixiServer::ListTarget(Box::Inbox, 1);
  // The count 1 limits the fault to one request; the later Get in the test below gets status 200
  // once a single-use fault is spent.
  site.SetFault(list, FakeMixiServer::Fault::CloseMidResponse, 1);
  EXPECT_FALSE(Get(list));
  // A failed transfer leaves the buffer of the last good response in place.
  EXPECT_EQ(http.ResponseSize(), signInSize);  // kept from the last good request
  // Unchanged parameters: the next Request re-sends on the same handle.
  ASSERT_TRUE(http.Request());
  EXPECT_NE(Response().find("view_message.pl?id="), std::string::npos);
}

TEST_F(CHttpInetTest, SilentServerFailsAfterTheIdleTimeout) {
  // With these timeouts the silent page makes Get return false instead of waiting.
  http.SetTimeouts({5000, 1});
  ASSERT_TRUE(SignIn());
  const std::string list = FakeMixiServer::ListTarget(Box::Inbox, 1);
  site.SetFault(list, FakeMixiServer::Fault::Silent);
  EXPECT_FALSE(Get(list));
}

TEST_F(CHttpInetTest, AbortFlagStopsATransferInFlight) {
  std::atomic<bool> abort{false};
  http.SetAbortFlag(&abort);
  ASSERT_TRUE(SignIn());
  const std::string list = FakeMixiServer::ListTarget(Box::Inbox, 1);
  site.SetFault(list, FakeMixiServer::Fault::Silent);
  // The stopper polls the site's request count, so the flag is set only once the GET has reached
  // the server.
  std::thread stopper([&] {
    // Wait until the request is at the server, then abort it.
    while (site.CountRequests(list) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    abort = true;
  });
  EXPECT_FALSE(Get(list));  // would wait for the 60 s idle timeout without the abort
  stopper.join();
  EXPECT_EQ(http.LastTransferFailure().reason, FailureReason::Aborted);
  // While the flag stays set, nothing is sent at all.
  EXPECT_FALSE(Get(FakeMixiServer::ListTarget(Box::Inbox, 2)));
  EXPECT_EQ(site.CountRequests(FakeMixiServer::ListTarget(Box::Inbox, 2)), 0);
  EXPECT_EQ(http.LastTransferFailure().reason, FailureReason::Aborted);
}

// What a request reports beside its bool, for each way a response can end.
struct OutcomeCase {
  // The name labels the parameterized test.
  const char* name;
  FakeMixiServer::Fault fault;  // on the list page
  bool deadPort;                // aimed at a port nobody listens on
  bool read;                    // what Request returns
  // The expected ResponseStatus after a successful read.
  long status;
  // The expected ResponseCut after a successful read.
  bool cut;
  // The reason LastTransferFailure must report.
  FailureReason reason;
};

class TransferOutcomeTest : public CHttpInetTest, public ::testing::WithParamInterface<OutcomeCase> {};

// Status and cut are checked only when the read succeeded. A 500 status and a cut body both count
// as successful reads with reason None; only transfer errors and timeouts make Request return
// false.
TEST_P(TransferOutcomeTest, RequestTellsStatusCutAndFailure) {
  const OutcomeCase& c = GetParam();
  http.SetTimeouts({5000, 1});
  ASSERT_TRUE(SignIn());
  ASSERT_EQ(http.ResponseStatus(), 200);
  const std::string list = FakeMixiServer::ListTarget(Box::Inbox, 1);
  site.SetFault(list, c.fault);
  if (c.deadPort) {
    const std::uint16_t port = DeadLoopbackPort();
    ASSERT_NE(port, 0);
    http.SetServerName(L"127.0.0.1", port);
  }
  EXPECT_EQ(Get(list), c.read);
  // The signed-in session comes first, so a failure here belongs to the list page alone.
  const PageResult failure = http.LastTransferFailure();
  EXPECT_EQ(failure.reason, c.reason) << failure.detail;
  if (c.read) {
    EXPECT_EQ(http.ResponseStatus(), c.status);
    EXPECT_EQ(http.ResponseCut(), c.cut);
    EXPECT_TRUE(failure.detail.empty()) << failure.detail;
  } else {
    // curl's own words, e.g. the refused host and port.
    EXPECT_FALSE(failure.detail.empty());
  }
}

// The name lambda turns each case's name field into the test name.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, TransferOutcomeTest,
    ::testing::Values(
        OutcomeCase{"Normal", FakeMixiServer::Fault::None, false, true, 200, false, FailureReason::None},
        OutcomeCase{"Status500", FakeMixiServer::Fault::Status500, false, true, 500, false, FailureReason::None},
        OutcomeCase{"Huge", FakeMixiServer::Fault::Huge, false, true, 200, true, FailureReason::None},
        OutcomeCase{"Empty", FakeMixiServer::Fault::Empty, false, true, 200, false, FailureReason::None},
        OutcomeCase{"ClosedMidResponse", FakeMixiServer::Fault::CloseMidResponse, false, false, 0, false,
                    FailureReason::TransferFailed},
        OutcomeCase{"ConnectionRefused", FakeMixiServer::Fault::None, true, false, 0, false,
                    FailureReason::TransferFailed},
        OutcomeCase{"SilentServer", FakeMixiServer::Fault::Silent, false, false, 0, false, FailureReason::TimedOut}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(CHttpInetTest, ConnectionRefusedNamesThePort) {
  const std::uint16_t port = DeadLoopbackPort();
  ASSERT_NE(port, 0);
  http.SetServerName(L"127.0.0.1", port);
  ASSERT_FALSE(SignIn());
  EXPECT_NE(http.LastTransferFailure().detail.find(std::to_string(port)), std::string::npos)
      << http.LastTransferFailure().detail;
  // Nothing was received, so the status reads 0.
  EXPECT_EQ(http.ResponseStatus(), 0);
}

// Each request resets failure, cut and status: a read after a failure clears the reason, and a cut
// from one response does not stay on the next.
TEST_F(CHttpInetTest, ReadAfterAFailureClearsItAndACutIsNotCarriedOver) {
  ASSERT_TRUE(SignIn());
  const std::string list = FakeMixiServer::ListTarget(Box::Inbox, 1);
  site.SetFault(list, FakeMixiServer::Fault::CloseMidResponse, 1);
  ASSERT_FALSE(Get(list));
  ASSERT_EQ(http.LastTransferFailure().reason, FailureReason::TransferFailed);
  site.SetFault(list, FakeMixiServer::Fault::Huge, 1);
  ASSERT_TRUE(Get(list));
  EXPECT_EQ(http.LastTransferFailure().reason, FailureReason::None);
  EXPECT_TRUE(http.ResponseCut());
  site.SetFault(list, FakeMixiServer::Fault::Status500, 1);
  ASSERT_TRUE(Get(list));
  EXPECT_FALSE(http.ResponseCut());
  EXPECT_EQ(http.ResponseStatus(), 500);
  ASSERT_TRUE(Get(list));
  EXPECT_EQ(http.ResponseStatus(), 200);
}

TEST_F(CHttpInetTest, ProxyFromTheEnvironmentCarriesThePlainRequests) {
  // A second loopback server stands in for the proxy: curl sends it the
  // whole address of the page and never connects to the site itself.
  FakeMixiServer proxy;
  // The proxy variable is set only around the single Get and unset before any check, so a failed
  // expectation cannot leave it set for later tests.
  setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(proxy.port())).c_str(), 1);
  http.SetServerName(L"localhost", static_cast<std::uint16_t>(site.port()));
  const std::string list = FakeMixiServer::ListTarget(Box::Inbox, 1);
  const bool read = Get(list);
  unsetenv("http_proxy");
  EXPECT_TRUE(read) << http.LastTransferFailure().detail;
  EXPECT_TRUE(site.Requests().empty());
  // The proxy receives the absolute address of the page as its request target, while the site
  // itself sees no request.
  EXPECT_EQ(proxy.Targets(), (std::vector<std::string>{"http://localhost:" + std::to_string(site.port()) + list}));
}

}  // namespace
