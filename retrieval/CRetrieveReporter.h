#pragma once
// What a retrieval run tells the one who watches it: the progress dialog, or
// a terminal on the command line. Every call arrives on the main thread (the
// worker synchronises it there and waits), in the order the run makes them.
#include "retrieval/RetrieveStage.h"
#include "retrieval/RunOutcome.h"

class CRetrieveReporter {
 public:
  virtual ~CRetrieveReporter() = default;
  // The run has begun; from now on it can be asked to stop.
  virtual void MarkRunning() = 0;
  // `listCount` ids collected by the current list scan, `doneCount` of them
  // handled by the current message loop.
  virtual void ShowProgress(RetrieveStage stage, int listCount, int doneCount) = 0;
  // How the run ended and what it missed; comes right before the last
  // stage report (StageFinished or StageError) of a run that was not
  // stopped on request.
  virtual void ShowOutcome(const RunOutcome& /*outcome*/) {}
  // The run has ended (normally, failed, or stopped on request). Nothing
  // follows; the worker goes away right after.
  virtual void MarkFinished() = 0;
};
