#include "mixiLib/MessagePageParse.h"

#include <cwchar>

#include "mixiLib/DecodePageLines.h"
#include "mixiLib/TextCleanup.h"

namespace {

enum class BodyState { NoUserLink, UserLinkSeen, InBody };

std::wstring FormatDate(const MessagePageParams& params, const LineMatch& match) {
  wchar_t text[96];
  const int written = std::swprintf(text, sizeof text / sizeof text[0], params.dateFormat.c_str(),
                                    WideToInt(match.str(1)), WideToInt(match.str(2)), WideToInt(match.str(3)),
                                    WideToInt(match.str(4)), WideToInt(match.str(5)));
  return written < 0 ? std::wstring() : std::wstring(text, static_cast<std::size_t>(written));
}

}  // namespace

void ParseMessagePage(const char* bytes, std::size_t length, CMixiMessage& record, const MessagePageParams& params) {
  BodyState state = BodyState::NoUserLink;
  LineMatch match;
  std::wstring cleaned;
  DecodePageLines(bytes, length, [&](const std::wstring& line) {
    if (params.userLinkRegex.Search(line, match)) {
      record.userId = WideToInt(match.str(1));
      record.nickname = match.str(2);
      state = BodyState::UserLinkSeen;
    }
    if (params.dateRegex.Search(line, match)) record.dateTime = FormatDate(params, match);
    if (params.titleRegex.Search(line, match)) record.title = match.str(1);

    if (state == BodyState::InBody) {
      if (line.find(params.bodyEnd) != std::wstring::npos) return false;
      cleaned = line;
      ToPlainText(cleaned);
      record.body += cleaned;
    } else if (state == BodyState::UserLinkSeen && line.find(params.bodyBegin) != std::wstring::npos) {
      cleaned = line;
      ToPlainText(cleaned);
      record.body += cleaned;
      state = BodyState::InBody;
    }
    return true;
  });
}
