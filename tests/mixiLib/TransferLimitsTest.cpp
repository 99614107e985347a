// No request hangs: a server that trickles its answer fails the request at the
// low-speed limit or at the overall limit, and the abort flag ends a request
// that is still connecting.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "mixiLib/CHttpInet.h"
#include "tests/mixiLib/FullBacklogListener.h"
#include "tests/mixiLib/MixiTestSupport.h"
#include "tests/support/FakeMixiServer.h"

namespace {

using std::chrono_literals::operator""ms;
using std::chrono_literals::operator""s;
using Box = FakeMixiServer::Box;
using Clock = std::chrono::steady_clock;

TEST(TransferLimitsTest, DefaultsEndATrickleWithinMinutes) {
  const CHttpInet::Timeouts limits;
  EXPECT_EQ(limits.connectMs, 30000);
  EXPECT_EQ(limits.lowSpeedSeconds, 60);
  EXPECT_EQ(limits.lowSpeedBytesPerSecond, 256);
  EXPECT_EQ(limits.totalMs, 600000);
}

struct TrickleCase {
  const char* name;
  CHttpInet::Timeouts limits;
  // The limit's own length, less a little for curl's millisecond clock: the
  // request was not ended by something else.
  std::chrono::milliseconds earliest;
};

class TrickleTest : public ::testing::TestWithParam<TrickleCase> {};

TEST_P(TrickleTest, TrickledPageTimesOutAtItsLimit) {
  FakeMixiServer site;
  // Without a session the answer is the sign-in page: some 200 bytes, most
  // of a minute at 5 bytes a second.
  const std::string list = FakeMixiServer::ListTarget(Box::Inbox, 1);
  site.SetFault(list, FakeMixiServer::Fault::Trickle);
  CHttpInet http;
  http.SetAgent(L"Pavoke");
  http.SetServerName(L"127.0.0.1", static_cast<std::uint16_t>(site.port()));
  http.SetTimeouts(GetParam().limits);
  http.SetVerb(L"GET");
  http.SetObjectName(std::wstring(list.begin(), list.end()));

  const auto start = Clock::now();
  EXPECT_FALSE(http.Request());
  const auto elapsed = Clock::now() - start;
  EXPECT_EQ(http.LastTransferFailure().reason, FailureReason::TimedOut) << http.LastTransferFailure().detail;
  EXPECT_GE(elapsed, GetParam().earliest);
  EXPECT_LT(elapsed, GetParam().earliest + 8s);  // the trickle alone would take minutes
  EXPECT_EQ(site.CountRequests(list), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, TrickleTest,
    ::testing::Values(
        // 5 bytes a second is under 256: the low-speed window ends it.
        TrickleCase{"UnderTheLowSpeedLimit", {5000, 1, 256, 600000}, 950ms},
        // 5 bytes a second passes a 1-byte limit: only the overall limit ends it.
        TrickleCase{"PastTheOverallLimit", {5000, 60, 1, 1500}, 1450ms}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(TransferLimitsTest, AbortFlagEndsARequestStillConnecting) {
  FullBacklogListener listener;
  ASSERT_TRUE(listener.ConnectHangs(300ms)) << "the kernel answered a connect to a full backlog";
  std::atomic<bool> abort{false};
  CHttpInet http;
  http.SetAgent(L"Pavoke");
  http.SetServerName(L"127.0.0.1", listener.port());
  http.SetTimeouts({30000, 60, 256, 600000});
  http.SetAbortFlag(&abort);
  http.SetVerb(L"GET");
  http.SetObjectName(L"/");

  const auto start = Clock::now();
  std::thread quitter([&abort] {
    std::this_thread::sleep_for(200ms);
    abort = true;
  });
  const bool read = http.Request();
  const auto elapsed = Clock::now() - start;
  quitter.join();
  EXPECT_FALSE(read);
  EXPECT_EQ(http.LastTransferFailure().reason, FailureReason::Aborted) << http.LastTransferFailure().detail;
  // curl asks its progress callback about once a second while connecting;
  // without that the request would wait out the 30 s connect limit.
  EXPECT_LT(elapsed, 10s);
}

}  // namespace
