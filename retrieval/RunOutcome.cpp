/*
 * Counts a run's missing items by kind and picks the key the run record stores for its end.
 */
#include "retrieval/RunOutcome.h"

#include <algorithm>

int RunOutcome::FailedIds() const {
  // An id carries page 0 and a list page carries its number, so everything else in `missing` is a
  // list page.
  return static_cast<int>(std::count_if(missing.begin(), missing.end(), [](const MissingItem& m) { return m.page == 0; }));
}

int RunOutcome::FailedListPages() const { return static_cast<int>(missing.size()) - FailedIds(); }

const char* RunEndKey(RunEnd end) {
  switch (end) {
    case RunEnd::Finished: return "finished";
    case RunEnd::Cancelled: return "cancelled";
    case RunEnd::SiteError: return "site-error";
    case RunEnd::ArchiveError: return "archive-error";
    case RunEnd::OtherError: return "error";
  }
  // A value outside the enum falls back to "error".
  return "error";
}

const char* RunOutcomeKey(const RunOutcome& outcome) {
  if (outcome.end == RunEnd::SiteError && IsSignInFailure(outcome.reason.reason)) {
    return FailureReasonKey(outcome.reason.reason);
  }
  return RunEndKey(outcome.end);
}
