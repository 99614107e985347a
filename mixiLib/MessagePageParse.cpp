#include "mixiLib/MessagePageParse.h"

#include <cwchar>
#include <optional>

#include "mixiLib/DecodePageLines.h"
#include "mixiLib/TextCleanup.h"

namespace {

std::wstring FormatDate(const MessagePageParams& params, const LineMatch& match) {
  wchar_t text[96];
  const int written = std::swprintf(text, sizeof text / sizeof text[0], params.dateFormat.c_str(),
                                    WideToInt(match.str(1)), WideToInt(match.str(2)), WideToInt(match.str(3)),
                                    WideToInt(match.str(4)), WideToInt(match.str(5)));
  return written < 0 ? std::wstring() : std::wstring(text, static_cast<std::size_t>(written));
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

// Reads one page line by line: the header's fields, then the body.
class MessagePageReader {
 public:
  MessagePageReader(const MessagePageParams& params, CMixiMessage& record) : m_params(params), m_record(record) {}

  // One page line; false once nothing further of the page counts.
  bool Line(const std::wstring& line) {
    if (m_stage == Stage::Header) return HeaderLine(line);
    return BodyLine(line);
  }

  // Hands the result to the record once the page has been read.
  bool Finish() {
    if (m_userLink) return m_record.userId != 0;
    if (m_stage != Stage::Complete || !m_hasDate || !m_hasTitle) return false;
    m_record.departedUser = true;
    m_record.nickname = m_ddNickname;
    m_record.body += m_body;
    return true;
  }

 private:
  enum class Stage { Header, Body, Complete };

  bool HeaderLine(const std::wstring& line) {
    if (line.find(m_params.bodyBegin) != std::wstring::npos) {
      // Only a sender makes a body worth reading: a linked one, or (the
      // departed user's page) a header with a title and a date. The line
      // that begins the body is body, whatever else it holds.
      if (!m_userLink && !(m_hasDate && m_hasTitle)) return false;
      m_stage = Stage::Body;
      AppendCleaned(line);
      return true;
    }
    LineMatch match;
    // userLinkRegex matches the first show_friend.pl link of the line, its
    // text ending at the first "</a>"; the header's last such line names the
    // sender. Body lines never get here.
    if (m_params.userLinkRegex.Search(line, match)) {
      m_record.userId = WideToInt(match.str(1));
      m_record.nickname = match.str(2);
      m_userLink = true;
    }
    if (m_params.dateRegex.Search(line, match)) {
      m_record.dateTime = FormatDate(m_params, match);
      m_hasDate = true;
    }
    if (m_params.titleRegex.Search(line, match)) {
      m_record.title = match.str(1);
      m_hasTitle = true;
    }
    if (!m_ddSeen) TakeDdNickname(line);
    return true;
  }

  bool BodyLine(const std::wstring& line) {
    if (line.find(m_params.bodyEnd) != std::wstring::npos) {
      m_stage = Stage::Complete;
      return false;
    }
    AppendCleaned(line);
    return true;
  }

  // A linked sender's body goes straight to the record; a departed user's
  // waits until the page proves to be a message.
  void AppendCleaned(const std::wstring& line) {
    m_cleaned = line;
    ToPlainText(m_cleaned);
    (m_userLink ? m_record.body : m_body) += m_cleaned;
  }

  // The sender's <dd> comes before the date's on the site's pages; when the
  // first <dd> is the date, the page shows no name at all.
  void TakeDdNickname(const std::wstring& line) {
    std::optional<std::wstring> element = FirstDdElement(line);
    if (!element) return;
    m_ddSeen = true;
    LineMatch match;
    if (m_params.dateRegex.Search(*element, match)) return;
    RemoveTags(*element);
    m_ddNickname = std::move(*element);
  }

  const MessagePageParams& m_params;
  CMixiMessage& m_record;
  Stage m_stage = Stage::Header;
  bool m_userLink = false;
  bool m_hasDate = false;
  bool m_hasTitle = false;
  bool m_ddSeen = false;
  std::wstring m_ddNickname;
  std::wstring m_body;
  std::wstring m_cleaned;
};

}  // namespace

bool ParseMessagePage(const char* bytes, std::size_t length, CMixiMessage& record, const MessagePageParams& params) {
  MessagePageReader reader(params, record);
  DecodePageLines(bytes, length, [&](const std::wstring& line) { return reader.Line(line); });
  return reader.Finish();
}
