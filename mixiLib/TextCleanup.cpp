#include "mixiLib/TextCleanup.h"

#include <string_view>

namespace {

// Every occurrence of `from`, leftmost first and not overlapping, becomes
// `to`: what a search-and-replace of the literal pattern "(from)" does.
void ReplaceLiteral(std::wstring& text, std::wstring_view from, std::wstring_view to) {
  size_t found = text.find(from);
  if (found == std::wstring::npos) return;
  std::wstring result;
  result.reserve(text.size());
  size_t position = 0;
  for (; found != std::wstring::npos; found = text.find(from, position)) {
    result.append(text, position, found - position);
    result.append(to);
    position = found + from.size();
  }
  result.append(text, position, std::wstring::npos);
  text = std::move(result);
}

}  // namespace

// A "<" directly followed by ">" starts no match (the next "<" may); with no
// ">" after a "<" nothing further matches.
void RemoveTags(std::wstring& text) {
  size_t open = text.find(L'<');
  if (open == std::wstring::npos) return;
  std::wstring result;
  result.reserve(text.size());
  size_t position = 0;
  while (open != std::wstring::npos) {
    const size_t close = text.find(L'>', open + 1);
    if (close == std::wstring::npos) break;
    if (close == open + 1) {
      open = text.find(L'<', open + 1);
      continue;
    }
    result.append(text, position, open - position);
    position = close + 1;
    open = text.find(L'<', position);
  }
  result.append(text, position, std::wstring::npos);
  text = std::move(result);
}

void ToPlainText(std::wstring& text) {
  ReplaceLiteral(text, L"\r<br>", L"\r\n");
  RemoveTags(text);
  ReplaceLiteral(text, L"&nbsp;", L" ");
  ReplaceLiteral(text, L"&gt;", L">");
  ReplaceLiteral(text, L"&lt;", L"<");
  ReplaceLiteral(text, L"&amp;", L"&");
}
