#include "mixiLib/MessagePageParse.h"

#include <cwchar>
#include <optional>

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

std::wstring Cleaned(const std::wstring& line) {
  std::wstring text = line;
  ToPlainText(text);
  return text;
}

// The first <dd> element of `line`, tags included: from "<dd>" (or "<dd "
// with attributes) to its "</dd>", or to the line's end when it is not closed
// there. Nothing when the line has none.
std::optional<std::wstring> FirstDdElement(const std::wstring& line) {
  static constexpr std::wstring_view kOpen = L"<dd";
  static constexpr std::wstring_view kClose = L"</dd>";
  for (std::size_t open = line.find(kOpen); open != std::wstring::npos; open = line.find(kOpen, open + 1)) {
    const std::size_t after = open + kOpen.size();
    if (after < line.size() && line[after] != L'>' && line[after] != L' ') continue;  // e.g. "<ddx>"
    const std::size_t close = line.find(kClose, after);
    if (close != std::wstring::npos) return line.substr(open, close + kClose.size() - open);
    std::size_t end = line.size();
    if (end > open && line[end - 1] == L'\r') --end;  // the page's line end, not the sender's name
    return line.substr(open, end - open);
  }
  return std::nullopt;
}

// Collects, beside the usual parse, what a departed user's page needs: the
// header's title, date and first <dd>, then the body between the markers.
// A page with a user link is parsed as it always was, whatever this found;
// at the first link it stops, so a usual page's body is not cleaned twice.
class DepartedUserPage {
 public:
  explicit DepartedUserPage(const MessagePageParams& params) : m_params(params) {}

  // One page line, with what the usual parse found on it.
  void Line(const std::wstring& line, bool userLink, bool date, bool title) {
    if (userLink) m_stage = Stage::GaveUp;
    if (m_stage == Stage::Header) HeaderLine(line, date, title);
    else if (m_stage == Stage::Body) BodyLine(line);
  }

  bool Complete() const { return m_stage == Stage::Complete; }
  const std::wstring& Nickname() const { return m_nickname; }
  const std::wstring& Body() const { return m_body; }

 private:
  enum class Stage { Header, Body, Complete, GaveUp };

  void HeaderLine(const std::wstring& line, bool date, bool title) {
    if (line.find(m_params.bodyBegin) != std::wstring::npos) {
      // The header is the lines before this one: what this line holds does not count.
      m_stage = m_hasDate && m_hasTitle ? Stage::Body : Stage::GaveUp;
      if (m_stage == Stage::Body) m_body = Cleaned(line);
      return;
    }
    if (!m_ddSeen) TakeNickname(line);
    m_hasDate = m_hasDate || date;
    m_hasTitle = m_hasTitle || title;
  }

  void BodyLine(const std::wstring& line) {
    if (line.find(m_params.bodyEnd) != std::wstring::npos) {
      m_stage = Stage::Complete;
      return;
    }
    m_body += Cleaned(line);
  }

  // The sender's <dd> comes before the date's on the site's pages; when the
  // first <dd> is the date, the page shows no name at all.
  void TakeNickname(const std::wstring& line) {
    std::optional<std::wstring> element = FirstDdElement(line);
    if (!element) return;
    m_ddSeen = true;
    LineMatch match;
    if (m_params.dateRegex.Search(*element, match)) return;
    RemoveTags(*element);
    m_nickname = std::move(*element);
  }

  const MessagePageParams& m_params;
  Stage m_stage = Stage::Header;
  bool m_hasDate = false;
  bool m_hasTitle = false;
  bool m_ddSeen = false;
  std::wstring m_nickname;
  std::wstring m_body;
};

}  // namespace

bool ParseMessagePage(const char* bytes, std::size_t length, CMixiMessage& record, const MessagePageParams& params) {
  BodyState state = BodyState::NoUserLink;
  DepartedUserPage departed(params);
  LineMatch match;
  std::wstring cleaned;
  DecodePageLines(bytes, length, [&](const std::wstring& line) {
    const bool userLink = params.userLinkRegex.Search(line, match);
    if (userLink) {
      record.userId = WideToInt(match.str(1));
      record.nickname = match.str(2);
      state = BodyState::UserLinkSeen;
    }
    const bool date = params.dateRegex.Search(line, match);
    if (date) record.dateTime = FormatDate(params, match);
    const bool title = params.titleRegex.Search(line, match);
    if (title) record.title = match.str(1);
    departed.Line(line, userLink, date, title);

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
  if (state != BodyState::NoUserLink) return record.userId != 0;
  if (!departed.Complete()) return false;
  record.departedUser = true;
  record.nickname = departed.Nickname();
  record.body += departed.Body();
  return true;
}
