#pragma once
// How a retrieval run ended and what it could not get: the front ends word
// it (the window in Japanese, the command line in English) and the run
// record keeps it.
#include <cstdint>
#include <string>
#include <vector>

#include "mixiLib/PageResult.h"
#include "store/CRunRecord.h"

enum class RunEnd : std::uint8_t {
  Finished,      // both boxes walked and handled (some ids may be missing)
  Cancelled,     // stopped on request
  SiteError,     // the sign-in failed, also after a lapsed session: `reason` says why
  ArchiveError,  // the archive could not be read or written
  OtherError,    // anything else (e.g. no page decoder)
};

// One id or list page the run could not get.
struct MissingItem {
  std::string box;     // "inbox" / "outbox"
  std::string idText;  // the message id as listed; empty for a list page
  int page = 0;        // the list page's number; 0 for an id
  PageResult reason;
};

struct RunOutcome {
  RunEnd end = RunEnd::Finished;
  std::string detail;  // the technical text of an error end
  // A site error's reason as the web client gave it (SiteUnreachable,
  // SignInRefused, SignInUnexpected, or Aborted); None for other ends.
  PageResult reason;
  std::vector<MissingItem> missing;
  // What each box's part of the run did, in the order the boxes ran (a box
  // the run did not reach is absent).
  std::vector<CRunRecord::BoxRun> boxes;

  int FailedIds() const;
  int FailedListPages() const;
};

// The key of a run's end: "finished", "cancelled", "site-error",
// "archive-error", "error".
const char* RunEndKey(RunEnd end);
// The key the run record stores as a run's outcome: RunEndKey's, except for
// a failed sign-in, which is stored by its reason's key ("site-unreachable",
// "sign-in-refused", "sign-in-unexpected"; see FailureReasonKey), so the
// record keeps why.
const char* RunOutcomeKey(const RunOutcome& outcome);
