#pragma once
// The scan of one list page already in memory (CMixi fetches it).
#include <cstddef>
#include <string>

#include "mixiLib/IdTextList.h"
#include "mixiLib/ListPageParams.h"

// What one list page held beside its ids: lets the caller tell a walk that
// reached the archived messages from one that ran out of pages, and an empty
// box from a page that showed no links.
struct ListPageInfo {
  int messageLinks = 0;      // message links read, the stop id's included
  bool reachedStop = false;  // a message link with the stop id ended the scan
};

// Walks the page's lines. On each line the first next-page link sets `more`
// and `page` (its page number) and the first message link appends its id to
// `list`. With a `stopId`, a message link with exactly that id ends the scan:
// `more` becomes false and that id is not appended. `more` starts false.
// With `info`, it is set to what the page held.
void ScanListPage(const char* bytes, std::size_t length, const ListPageParams& params, const std::wstring* stopId,
                  IdTextList& list, bool& more, int& page, ListPageInfo* info = nullptr);
