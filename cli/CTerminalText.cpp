/*
 * Cleans text for the terminal and measures it in terminal cells. Replace converts UTF-8 to wide
 * characters, swaps each control character for a replacement unless a keep predicate lets it
 * through, and converts the result back. Width and Cut measure each character with wcwidth under a
 * scoped C.UTF-8 locale, so the results do not depend on the process locale, and PadRight gets its
 * measure through Width.
 */
#include "cli/CTerminalText.h"

#include <clocale>
#include <cwchar>

#include <locale.h>

#include "platform/TextConvert.h"

namespace {

// C0 controls, DEL and the C1 range all count; ESC (0x1b) does, so "\x1b[31m" loses only its ESC.
bool IsControl(wchar_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

// Replaces every control character except those `keep` lets through.
template <typename Keep>
std::string Replace(std::string_view text, const wchar_t* replacement, Keep keep) {
  std::wstring wide = platform::NarrowToWide(text);
  std::wstring out;
  out.reserve(wide.size());
  for (const wchar_t c : wide) {
    if (IsControl(c) && !keep(c)) {
      out += replacement;
    } else {
      out += c;
    }
  }
  return platform::WideToNarrow(out);
}

// glibc's character widths under the built-in UTF-8 locale, whatever locale
// the process runs in, for the calling thread while the object lives.
class Utf8Locale {
 public:
  // A null base makes a fresh C.UTF-8 character-type locale; if newlocale fails, the thread keeps
  // its current locale.
  Utf8Locale() : m_locale(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0))) {
    if (m_locale != static_cast<locale_t>(0)) m_previous = uselocale(m_locale);
  }
  ~Utf8Locale() {
    if (m_locale == static_cast<locale_t>(0)) return;
    // The previous locale is restored before ours is freed, so the thread is never left using a
    // freed locale.
    uselocale(m_previous);
    freelocale(m_locale);
  }
  Utf8Locale(const Utf8Locale&) = delete;
  Utf8Locale& operator=(const Utf8Locale&) = delete;

 private:
  locale_t m_locale;
  locale_t m_previous = static_cast<locale_t>(0);
};

}  // namespace

std::string CTerminalText::OneLine(std::string_view text) {
  return Replace(text, L" ", [](wchar_t) { return false; });
}

std::string CTerminalText::Body(std::string_view text) {
  return Replace(text, L"\uFFFD", [](wchar_t c) { return c == L'\n' || c == L'\t'; });
}

namespace {

// Cells of one character; one for what the locale cannot measure.
int Cells(wchar_t c) {
  const int cells = wcwidth(c);
  // wcwidth gives -1 for characters it cannot measure; counting them as one cell keeps widths from
  // shrinking.
  return cells < 0 ? 1 : cells;
}

}  // namespace

int CTerminalText::Width(std::string_view text) {
  const Utf8Locale utf8;
  int width = 0;
  for (const wchar_t c : platform::NarrowToWide(text)) width += Cells(c);
  return width;
}

std::string CTerminalText::Cut(std::string_view text, int width) {
  const Utf8Locale utf8;
  const std::wstring wide = platform::NarrowToWide(text);
  int used = 0;
  std::size_t end = 0;
  for (; end < wide.size(); ++end) {
    const int cells = Cells(wide[end]);
    // The loop stops at the first character that would overflow: with width 3 and "aあb" (1, 2 and
    // 1 cells), "aあ" uses 3, and 'b' would make 4.
    if (used + cells > width) break;
    used += cells;
  }
  // When the whole text fits, the original bytes are returned without converting back.
  if (end == wide.size()) return std::string(text);
  return platform::WideToNarrow(wide.substr(0, end));
}

std::string CTerminalText::PadRight(std::string_view text, int width) {
  std::string out(text);
  const int used = Width(text);
  // A text at or over `width` gets no padding and is never cut.
  if (used < width) out.append(static_cast<std::size_t>(width - used), ' ');
  return out;
}
