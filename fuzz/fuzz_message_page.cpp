// The message page parse over arbitrary pages; its patterns must find what
// their wide regexes find.
#include <cstdint>
#include <cstdlib>

#include "fuzz/FuzzPage.h"
#include "mixiLib/MessagePageParse.h"
#include "mixiLib/WebClientInit.h"

namespace {

std::vector<std::string> PageTokens() {
  std::vector<std::string> tokens = CommonTokens();
  for (const char* t : {"<a href=\"show_friend.pl?id=", "123", "\">", "</a>", "<dd>", "</dd>",
                        "2009\xC7\xAF" /* 年 */, "7\xB7\xEE" /* 月 */, "6\xC6\xFC " /* 日 */,
                        "9\xBB\xFE" /* 時 */, "5\xCA\xAC" /* 分 */, "<h3>", "</h3>",
                        "<div id=\"message_body\" class=\"messageDetailBody FANCYURL_EMBED\">",
                        "<div class=\"formButtons01\">"}) {
    tokens.push_back(t);
  }
  return tokens;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const WebClientInit init;
  static const std::vector<std::string> tokens = PageTokens();
  const std::string page = BuildFuzzPage(data, size, tokens);
  CMixiMessage record;
  ParseMessagePage(page.data(), page.size(), record, InboxPageParams());
  // Page line feeds never reach the body; only "\r<br>" makes one.
  for (std::size_t at = record.body.find(L'\n'); at != std::wstring::npos; at = record.body.find(L'\n', at + 1)) {
    if (at == 0 || record.body[at - 1] != L'\r') std::abort();
  }
  if (!record.dateTime.empty() && record.dateTime.size() < 16) std::abort();
  const MessagePageParams& params = InboxPageParams();
  CheckSameAsWide(page, {&params.userLinkRegex, &params.dateRegex, &params.titleRegex});
  return 0;
}
