/*
 * Compiles a pattern once for wide text and, when it is ASCII without classes, for narrow text
 * too. Search skips lines lacking the required text, runs the narrow form over a shadow line with
 * one byte per character, else the wide form, and cuts groups from the wide line by offset.
 */
#include "mixiLib/LinePattern.h"

#include <climits>
#include <cwchar>
#include <cwctype>
#include <exception>
#include <optional>
#include <utility>

#include <boost/regex.hpp>

namespace {

// The shadow byte for every non-ASCII character; an accepted pattern cannot name it, so only "."
// or a negated set matches it.
constexpr char kNonAscii = '\x80';

// ASCII only, no escape that names a class or an assertion (\w, \d, \b, ...)
// and no [:class:]: then the pattern cannot tell two non-ASCII characters apart.
bool IsAsciiWithoutClasses(const std::wstring& pattern) {
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const wchar_t c = pattern[i];
    if (c >= 0x80) return false;
    // Refuses a backslash before any letter or digit: that covers \w, \d and \b, and also hex
    // escapes that could name the shadow byte.
    if (c == L'\\' && i + 1 < pattern.size() && std::iswalnum(static_cast<wint_t>(pattern[i + 1]))) return false;
    if (c == L'[' && i + 1 < pattern.size() && pattern[i + 1] == L':') return false;
  }
  return true;
}

std::string NarrowShadow(const std::wstring& line) {
  std::string shadow(line.size(), kNonAscii);
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] >= 0 && line[i] < 0x80) shadow[i] = static_cast<char>(line[i]);
  }
  return shadow;
}

}  // namespace

struct LinePattern::Compiled {
  Compiled(const std::wstring& pattern, std::wstring required)
      : text(pattern), wide(pattern), requiredText(std::move(required)) {
    if (IsAsciiWithoutClasses(pattern)) narrow.emplace(std::string(pattern.begin(), pattern.end()));
  }

  std::wstring text;
  boost::wregex wide;
  std::optional<boost::regex> narrow;
  std::wstring requiredText;
};

LinePattern::LinePattern(const std::wstring& pattern, std::wstring requiredText)
    : m_compiled(std::make_unique<const Compiled>(pattern, std::move(requiredText))) {}

LinePattern::~LinePattern() = default;
LinePattern::LinePattern(LinePattern&&) noexcept = default;
LinePattern& LinePattern::operator=(LinePattern&&) noexcept = default;

const std::wstring& LinePattern::Text() const { return m_compiled->text; }

template <typename Match>
void LinePattern::TakeGroups(const std::wstring& line, const Match& found, std::ptrdiff_t base, LineMatch& match) {
  match.m_groups.assign(found.size(), std::wstring());
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (!found[i].matched) continue;
    // Offsets within the match plus base, the match's position in the searched text: a group 3
    // characters into a match at base 5 starts at line position 8.
    const auto start = static_cast<std::size_t>(found[i].first - found[0].first + base);
    match.m_groups[i] = line.substr(start, static_cast<std::size_t>(found[i].length()));
  }
}

bool LinePattern::Search(const std::wstring& line, LineMatch& match) const {
  const Compiled& compiled = *m_compiled;
  // Plain text search first: a line without the required text can never match, so no regex runs.
  if (!compiled.requiredText.empty() && line.find(compiled.requiredText) == std::wstring::npos) return false;
  try {
    if (compiled.narrow) {
      const std::string shadow = NarrowShadow(line);
      boost::smatch found;
      if (!boost::regex_search(shadow, found, *compiled.narrow)) return false;
      TakeGroups(line, found, found[0].first - shadow.cbegin(), match);
      return true;
    }
    boost::wsmatch found;
    if (!boost::regex_search(line, found, compiled.wide)) return false;
    TakeGroups(line, found, found[0].first - line.cbegin(), match);
    return true;
  } catch (const std::exception&) {
    // Too complex (or too much memory) for this line: no match.
    return false;
  }
}

int WideToInt(const std::wstring& digits) {
  const long long value = std::wcstoll(digits.c_str(), nullptr, 10);
  // wcstoll saturates out-of-range values at the long long limits, which then clamp to int.
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}
