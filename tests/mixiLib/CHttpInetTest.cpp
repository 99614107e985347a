// CHttpInet against the loopback stand-in of the site: the stage model and
// handle reuse, cookies, redirects, request headers, the response buffer and
// the ways a transfer fails.
#include "mixiLib/CHttpInet.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "tests/mixiLib/MixiTestSupport.h"
#include "tests/support/FakeMixiServer.h"

namespace {

using namespace mixitest;
using Box = FakeMixiServer::Box;

const std::string kForm = std::string("email=") + kEmail + "&password=" + kPassword;

class CHttpInetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    site.SetCredentials(kEmail, kPassword);
    site.SetMessages(Box::Inbox, NumberedMessages(3));
    http.SetAgent(L"Pavoke");
    http.SetServerName(L"127.0.0.1", static_cast<std::uint16_t>(site.port()));
  }

  // Posts the sign-in form; the session cookie then lives in http's share.
  bool SignIn(const std::string& form = kForm) {
    http.SetVerb(L"POST");
    http.SetObjectName(L"/login.pl");
    http.SetOptional(form);
    return http.Request();
  }

  bool Get(const std::string& target) {
    http.SetVerb(L"GET");
    http.SetObjectName(std::wstring(target.begin(), target.end()));
    http.SetOptional("");
    return http.Request();
  }

  std::string Response() const { return std::string(http.Response(), http.ResponseSize()); }

  FakeMixiServer site;
  CHttpInet http;
};

TEST_F(CHttpInetTest, FreshObjectClosesHarmlesslyAndStartsAtStageZero) {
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
  ASSERT_TRUE(SignIn("email=wrong&password=wrong"));
  EXPECT_EQ(Response().find(FakeMixiServer::kRefreshMarker), std::string::npos);
  http.SetOptional(kForm);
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
  EXPECT_TRUE(http.Request());
  EXPECT_EQ(http.ResponseSize(), 0u);
  EXPECT_EQ(site.Requests().size(), 1u);
}

TEST_F(CHttpInetTest, SendsNoHeaderBeyondHostAgentLengthAndCookie) {
  // A body over 1 KB would make curl ask for "100-continue" by default.
  const std::string longForm = kForm + "&padding=" + std::string(3000, 'p');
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
  EXPECT_EQ(site.Targets(), (std::vector<std::string>{"/login.pl", "/moved", list}));
}

TEST_F(CHttpInetTest, RedirectLoopFailsInsteadOfSpinning) {
  site.AddRedirect("/a", "/b");
  site.AddRedirect("/b", "/a");
  EXPECT_FALSE(Get("/a"));
}

TEST_F(CHttpInetTest, ResponseLongerThanTheBufferIsCutAtItsSize) {
  ASSERT_TRUE(SignIn());
  const std::string list = FakeMixiServer::ListTarget(Box::Inbox, 1);
  site.SetFault(list, FakeMixiServer::Fault::Huge);
  ASSERT_TRUE(Get(list));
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
  // A port that was just free and has nothing listening on it.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t size = sizeof address;
  ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size), 0);
  close(fd);

  http.SetServerName(L"127.0.0.1", ntohs(address.sin_port));
  EXPECT_FALSE(SignIn());
  EXPECT_EQ(http.Stage(), 3);
}

TEST_F(CHttpInetTest, ConnectionClosedMidResponseIsASendFailure) {
  ASSERT_TRUE(SignIn());
  const std::uint32_t signInSize = http.ResponseSize();
  const std::string list = FakeMixiServer::ListTarget(Box::Inbox, 1);
  site.SetFault(list, FakeMixiServer::Fault::CloseMidResponse, 1);
  EXPECT_FALSE(Get(list));
  EXPECT_EQ(http.ResponseSize(), signInSize);  // kept from the last good request
  // Unchanged parameters: the next Request re-sends on the same handle.
  ASSERT_TRUE(http.Request());
  EXPECT_NE(Response().find("view_message.pl?id="), std::string::npos);
}

TEST_F(CHttpInetTest, SilentServerFailsAfterTheIdleTimeout) {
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
  std::thread stopper([&] {
    // Wait until the request is at the server, then abort it.
    while (site.CountRequests(list) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    abort = true;
  });
  EXPECT_FALSE(Get(list));  // would wait for the 60 s idle timeout without the abort
  stopper.join();
  // While the flag stays set, nothing is sent at all.
  EXPECT_FALSE(Get(FakeMixiServer::ListTarget(Box::Inbox, 2)));
  EXPECT_EQ(site.CountRequests(FakeMixiServer::ListTarget(Box::Inbox, 2)), 0);
}

}  // namespace
