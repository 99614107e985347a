#pragma once
// How a retrieval run ended and what it could not get: the front ends word
// it (the window in Japanese, the command line in English) and the run
// record keeps it.
#include <cstdint>
#include <string>
#include <vector>

#include "mixiLib/PageResult.h"

enum class RunEnd : std::uint8_t {
  Finished,      // both boxes walked and handled (some ids may be missing)
  Cancelled,     // stopped on request
  SiteError,     // the sign-in failed, also after a lapsed session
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
  std::vector<MissingItem> missing;

  int FailedIds() const;
  int FailedListPages() const;
};

// The key the run record stores: "finished", "cancelled", "site-error",
// "archive-error", "error".
const char* RunEndKey(RunEnd end);
