#include "mixiLib/ListPageScan.h"

#include "mixiLib/DecodePageLines.h"

void ScanListPage(const char* bytes, std::size_t length, const ListPageParams& params, const std::wstring* stopId,
                  IdTextList& list, bool& more, int& page) {
  more = false;
  LineMatch match;
  DecodePageLines(bytes, length, [&](const std::wstring& line) {
    if (params.nextPageRegex.Search(line, match)) {
      page = WideToInt(match.str(1));
      more = true;
    }
    if (params.messageLinkRegex.Search(line, match)) {
      std::wstring id = match.str(1);
      if (stopId != nullptr && id == *stopId) {
        more = false;
        return false;
      }
      list.push_back(std::move(id));
    }
    return true;
  });
}
