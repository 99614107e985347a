/*
 * Decodes the page line by line, appending message ids and taking the last next-page link's
 * number; counts go to a local ListPageInfo copied out at the end.
 */
#include "mixiLib/ListPageScan.h"

#include "mixiLib/DecodePageLines.h"

void ScanListPage(const char* bytes, std::size_t length, const ListPageParams& params, const std::wstring* stopId,
                  IdTextList& list, bool& more, int& page, ListPageInfo* info) {
  more = false;
  ListPageInfo held;
  LineMatch match;
  DecodePageLines(bytes, length, [&](const std::wstring& line) {
    if (params.nextPageRegex.Search(line, match)) {
      page = WideToInt(match.str(1));
      more = true;
    }
    if (params.messageLinkRegex.Search(line, match)) {
      ++held.messageLinks;
      std::wstring id = match.str(1);
      if (stopId != nullptr && id == *stopId) {
        more = false;
        held.reachedStop = true;
        // Returning false ends the walk; page may already hold a next-page number, but more stays
        // false.
        return false;
      }
      list.push_back(std::move(id));
    }
    return true;
  });
  if (info != nullptr) *info = held;
}
