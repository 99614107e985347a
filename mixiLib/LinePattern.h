#pragma once
// LinePattern: one compiled page pattern (Boost.Regex, wide text, default
// Perl-like syntax, case-sensitive) with a plain text every match must
// contain. Search looks for the leftmost match in one page line.
//
// Two shortcuts, neither of which changes a result:
//  - a line without the required text cannot match and is passed over;
//  - a pattern written only in ASCII, without character classes, treats every
//    non-ASCII character alike: it matches it only through "." or a negated
//    set. Such a pattern also runs, compiled for narrow text, over a narrow
//    copy of the line in which each non-ASCII character stands as one byte
//    0x80; positions are the same, so the groups are cut from the wide line.
//    Boost matches wide bracket sets such as [0-9a-f] by comparing strings,
//    about 25 ns a character; narrow sets are a table look-up.
// A page can make a match too complex for Boost.Regex, which then throws:
// that counts as no match for the line and never leaves Search.
#include <boost/regex.hpp>
#include <optional>
#include <string>
#include <vector>

// The groups of one match, as texts of the line.
class LineMatch {
 public:
  // Group `group` (0 = the whole match); empty when it took no part.
  std::wstring str(std::size_t group) const { return group < m_groups.size() ? m_groups[group] : std::wstring(); }

 private:
  friend class LinePattern;
  std::vector<std::wstring> m_groups;
};

class LinePattern {
 public:
  LinePattern(const std::wstring& pattern, std::wstring requiredText);

  bool Search(const std::wstring& line, LineMatch& match) const;
  // The pattern as written, compiled for wide text.
  const boost::wregex& regex() const { return m_regex; }

 private:
  template <typename Match>
  static void TakeGroups(const std::wstring& line, const Match& found, std::ptrdiff_t base, LineMatch& match);

  boost::wregex m_regex;
  std::optional<boost::regex> m_narrow;
  std::wstring m_requiredText;
};

// The decimal value of a run of digits as the platform's wide-text-to-integer
// conversion reads it: leading digits only, clamped to the int range.
int WideToInt(const std::wstring& digits);
