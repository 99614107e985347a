#pragma once
// A retrieval run without any window: the worker against the loopback
// stand-in of the site, into a real archive in a temporary folder, its
// reports recorded on the main thread (which serves them by waiting for
// the worker, as the command line does).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "retrieval/CRetrieveReporter.h"
#include "retrieval/RetrieveSettings.h"
#include "retrieval/TThreadHandle.h"
#include "store/CRunRecord.h"
#include "tests/support/FakeMixiServer.h"
#include "tests/support/TempDir.h"

using Box = FakeMixiServer::Box;

// Every report of one run, and a hook the test may act in.
class RecordingReporter : public CRetrieveReporter {
 public:
  using Hook = std::function<void(RetrieveStage stage, int listCount, int doneCount)>;

  void MarkRunning() override { running = true; }
  void ShowProgress(RetrieveStage stage, int listCount, int doneCount) override;
  void ShowOutcome(const RunOutcome& runOutcome) override {
    outcome = runOutcome;
    sawOutcome = true;
  }
  void MarkFinished() override { ++finishedReports; }

  // The stage text the dialog shows at the end.
  std::string LastStageText() const;

  Hook onProgress;
  bool running = false;
  bool sawOutcome = false;
  int finishedReports = 0;
  RetrieveStage lastStage = StageStart;
  int lastList = 0;
  int lastDone = 0;
  RunOutcome outcome;
};

class WorkerFixture : public ::testing::Test {
 public:
  static std::string IdOf(int n);
  static FakeMixiServer::Message MakeMessage(int n);
  static std::set<std::string> IdsOf(int first, int last);

 protected:
  WorkerFixture();

  void AddMessages(Box box, int first, int last);
  RetrieveSettings Settings() const;
  // Runs the worker to its end; `hook` is called after every progress
  // report, on this thread, with the run's handle at hand.
  void Run(bool quick = false, const std::function<void(RecordingReporter&, TThreadHandle&)>& hook = {});

  // Ids the window would list (messages with their user row).
  std::set<std::string> ListedIds(Box box) const;
  std::vector<std::string> Targets(const std::string& prefix) const;
  int Count(const std::string& prefix) const { return static_cast<int>(Targets(prefix).size()); }

  TempDir dir;
  FakeMixiServer site;
  bool keepPages = true;  // the run's settings.keepPages
  std::uint16_t port = 0;  // the run's settings.port; 0: the site's
  std::filesystem::path archive;
  RecordingReporter reporter;
};

std::string Login();
std::string List(Box box, int page);
std::string View(Box box, int n);
