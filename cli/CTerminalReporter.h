#pragma once
// Shows a retrieval run on the terminal, as the progress dialog does in the
// window (same stage and count texts).
//  - On a terminal: one line that rewrites itself, with the stage text, the
//    counts, a bar of the messages handled and the elapsed time. It never
//    takes the terminal's last column, so it never wraps (a wrapped line
//    would leave a copy on the screen at every rewrite).
//  - Otherwise (a log, the journal): one plain line per stage change and one
//    per 10 messages handled.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "retrieval/CRetrieveReporter.h"
#include "store/CRunRecord.h"

class CTerminalReporter : public CRetrieveReporter {
 public:
  // `columns`: the terminal's width for tests; 0 asks the terminal of `out`
  // each time the line is drawn (it may have been resized meanwhile).
  CTerminalReporter(std::FILE* out, bool isTerminal, int columns = 0);

  void MarkRunning() override;
  void ShowProgress(RetrieveStage stage, int listCount, int doneCount) override;
  void ShowOutcome(const RunOutcome& outcome) override;
  void MarkFinished() override;

  // For the waiting loop of the caller, as often as it likes: on a terminal
  // the line is drawn again when its clock has moved on, so the clock keeps
  // going while a slow page is awaited (the worker reports only when a page
  // or message is done). Does nothing in a log or after MarkFinished.
  void Refresh();
  // The run's last line, after MarkFinished: per box, the messages stored,
  // those archived already and those (and list pages) it could not get.
  void ShowSummary(const std::vector<CRunRecord::BoxRun>& boxes);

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
  // "inbox: 3 stored, 40 already archived, 1 missing; outbox: ..."
  static std::string SummaryText(const std::vector<CRunRecord::BoxRun>& boxes);
  // The live line within `columns` - 1 cells: the bar (with its space, ""
  // for none) goes first, then the end of the status text; the clock stays.
  static std::string FitLine(const std::string& status, const std::string& bar, const std::string& clock,
                             int columns);
  // The width of the terminal of `out`: its window size, else $COLUMNS,
  // else 80.
  static int TerminalColumns(std::FILE* out);

 private:
  void WriteLive();
  void WritePlain(RetrieveStage stage, int listCount, int doneCount);
  std::string Clock() const;

  std::FILE* m_out;
  bool m_isTerminal;
  int m_columns;
  std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
  bool m_finished = false;
  bool m_anyReport = false;
  bool m_liveLineOpen = false;
  RetrieveStage m_stage = StageStart;
  RetrieveStage m_previousStage = StageStart;
  int m_listCount = 0;
  int m_doneCount = 0;
  std::string m_clockShown;  // the clock of the live line as last drawn
  RunOutcome m_outcome;
};
