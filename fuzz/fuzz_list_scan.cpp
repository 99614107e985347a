// DecodePageLines with the list scan over arbitrary list pages, with and
// without a stop id. Every id appended must be what the link pattern allows,
// and the patterns must find what their wide regexes find.
#include <cstdint>
#include <cstdlib>

#include "fuzz/FuzzPage.h"
#include "mixiLib/ListPageScan.h"
#include "mixiLib/WebClientInit.h"

namespace {

std::vector<std::string> ListTokens() {
  std::vector<std::string> tokens = CommonTokens();
  for (const char* t : {"<a href=\"view_message.pl?id=", "<a HREF=\"view_message.pl?id=", "&box=inbox&page=1\">",
                        "&box=outbox&page=", "<a href=\"list_message.pl?page=", "&box=inbox\">",
                        "次を表示</a>", "\xBC\xA1\xA4\xF2\xC9\xBD\xBC\xA8</a>"}) {
    tokens.push_back(t);
  }
  return tokens;
}

bool IsIdText(const std::wstring& id) {
  if (id.empty()) return false;
  for (const wchar_t c : id) {
    if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'))) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const WebClientInit init;
  static const std::vector<std::string> tokens = ListTokens();
  const std::string page = BuildFuzzPage(data, size, tokens);
  const std::wstring stopId = L"0123456789abcdef0123456789abcdef";
  for (const std::wstring* stop : {static_cast<const std::wstring*>(nullptr), &stopId}) {
    IdTextList ids;
    bool more = false;
    int pageNumber = -7;
    ScanListPage(page.data(), page.size(), InboxListParams(), stop, ids, more, pageNumber);
    for (const auto& id : ids) {
      if (!IsIdText(id) || (stop != nullptr && id == *stop)) std::abort();
    }
    if (more && pageNumber < 0) std::abort();
  }
  CheckSameAsWide(page, {&InboxListParams().nextPageRegex, &InboxListParams().messageLinkRegex});
  return 0;
}
