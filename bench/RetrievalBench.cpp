// pavoke-bench retrieval: a full run of 50 new messages on 3 list pages
// against the loopback stand-in of the site, with the real one-second pause.
// The wall time is set beside the pacing floor (one second per page
// request; the sign-in is not paced), and the worker's own CPU time is
// divided by the messages it stored.
#include <chrono>
#include <cstdio>

#include "bench/BenchGroup.h"
#include "mixiLib/WebClientInit.h"
#include "retrieval/CRetrieveReporter.h"
#include "retrieval/TRetrieveMessageFromMixiThread.h"
#include "tests/support/FakeMixiServer.h"
#include "tests/support/TempDir.h"

namespace {

constexpr int kMessages = 50;
constexpr int kPageSize = 20;  // 20 + 20 + 10: three list pages

// Notes how the run ended; the reports arrive on this (the main) thread
// while it waits for the worker.
class EndReporter : public CRetrieveReporter {
 public:
  void MarkRunning() override {}
  void ShowProgress(RetrieveStage stage, int, int) override { lastStage = stage; }
  void MarkFinished() override {}
  RetrieveStage lastStage = StageStart;
};

FakeMixiServer::Message MakeMessage(int n) {
  FakeMixiServer::Message m;
  char id[33];
  std::snprintf(id, sizeof id, "%08x000000000000000000000000", 0x5000 + n);
  m.id = id;
  m.userId = 1000 + n % 9;
  m.nickname = "ユーザー" + std::to_string(m.userId);
  m.title = "件名 " + std::to_string(n);
  m.day = 1 + n / 24;
  m.hour = n % 24;
  for (int line = 0; line < 20; ++line) m.bodyLines.push_back("本文の行 " + std::to_string(line) + " です。");
  return m;
}

int RunRetrievalBench(int, char**) {
  WebClientInit webClient;
  TempDir dir;
  FakeMixiServer site;
  site.SetCredentials("bench@example.com", "secret");
  site.SetPageSize(kPageSize);
  for (int n = 1; n <= kMessages; ++n) site.AddMessage(FakeMixiServer::Box::Inbox, MakeMessage(n));

  RetrieveSettings settings;  // the program's own pause
  settings.account = Credentials{"bench@example.com", "secret"};
  settings.archiveFileName = dir.file("mixi_001.db").wstring();
  settings.host = L"127.0.0.1";
  settings.port = static_cast<std::uint16_t>(site.port());

  EndReporter reporter;
  const auto start = std::chrono::steady_clock::now();
  // Created suspended so that the handle is taken before the run can end.
  auto* worker = new TRetrieveMessageFromMixiThread(true, reporter, settings);
  const TThreadHandle run = worker->Handle();
  worker->Resume();
  run.WaitFor();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  if (reporter.lastStage != StageFinished) {
    std::fprintf(stderr, "the run did not finish (stage %d)\n", static_cast<int>(reporter.lastStage));
    return 1;
  }
  int pageRequests = 0;
  for (const auto& request : site.Requests()) {
    if (request.target != FakeMixiServer::kLoginTarget) ++pageRequests;
  }
  const double floor = pageRequests * std::chrono::duration<double>(settings.pause).count();
  std::printf("full run %d requests: %.2f s, floor %.0f s, ratio %.3f\n", pageRequests, wall, floor, wall / floor);
  const double cpuMs = std::chrono::duration<double, std::milli>(run.CpuTime()).count();
  std::printf("worker cpu: %.2f ms per message\n", cpuMs / kMessages);
  return 0;
}

BenchGroup group("retrieval", &RunRetrievalBench);

}  // namespace
