#pragma once
// The scan of one list page already in memory (CMixi fetches it).
#include <cstddef>
#include <string>
#include <vector>

#include "mixiLib/ListPageParams.h"

// The identifier texts a run collects, in page order.
using IdTextList = std::vector<std::wstring>;

// Walks the page's lines. On each line the first next-page link sets `more`
// and `page` (its page number) and the first message link appends its id to
// `list`. With a `stopId`, a message link with exactly that id ends the scan:
// `more` becomes false and that id is not appended. `more` starts false.
void ScanListPage(const char* bytes, std::size_t length, const ListPageParams& params, const std::wstring* stopId,
                  IdTextList& list, bool& more, int& page);
