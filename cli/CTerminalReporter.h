#pragma once
// Shows a retrieval run on the terminal, as the progress dialog does in the
// window (same stage and count texts).
//  - On a terminal: one line that rewrites itself, with the stage text, the
//    counts, a bar of the messages handled and the elapsed time.
//  - Otherwise (a log, the journal): one plain line per stage change and one
//    per 10 messages handled.
#include <chrono>
#include <cstdio>
#include <string>

#include "retrieval/CRetrieveReporter.h"

class CTerminalReporter : public CRetrieveReporter {
 public:
  CTerminalReporter(std::FILE* out, bool isTerminal);

  void MarkRunning() override;
  void ShowProgress(RetrieveStage stage, int listCount, int doneCount) override;
  void ShowOutcome(const RunOutcome& outcome) override;
  void MarkFinished() override;

  // The run's end as the worker told it (default: finished, nothing missing).
  const RunOutcome& outcome() const { return m_outcome; }
  bool finished() const { return m_finished; }
  // The last stage reported, and the one before it when the stage changed.
  RetrieveStage lastStage() const { return m_stage; }
  RetrieveStage stageBeforeLast() const { return m_previousStage; }

  // Texts shown; public for the tests.
  static std::string StatusText(RetrieveStage stage, int listCount, int doneCount,
                                const RunOutcome& outcome = RunOutcome());
  static std::string Bar(int done, int total, int width);
  static std::string Elapsed(std::chrono::steady_clock::duration elapsed);

 private:
  void WriteLive(RetrieveStage stage, int listCount, int doneCount);
  void WritePlain(RetrieveStage stage, int listCount, int doneCount);

  std::FILE* m_out;
  bool m_isTerminal;
  std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
  bool m_finished = false;
  bool m_anyReport = false;
  bool m_liveLineOpen = false;
  RetrieveStage m_stage = StageStart;
  RetrieveStage m_previousStage = StageStart;
  RunOutcome m_outcome;
};
