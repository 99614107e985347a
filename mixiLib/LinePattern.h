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
#include <cstddef>
#include <memory>
#include <string>

#include "mixiLib/LineMatch.h"

class LinePattern {
 public:
  LinePattern(const std::wstring& pattern, std::wstring requiredText);
  ~LinePattern();
  LinePattern(LinePattern&&) noexcept;
  LinePattern& operator=(LinePattern&&) noexcept;

  bool Search(const std::wstring& line, LineMatch& match) const;
  // The pattern as written (tests compile it for wide text to compare).
  const std::wstring& Text() const;

 private:
  // The compiled forms; Boost.Regex stays out of this header.
  struct Compiled;

  template <typename Match>
  static void TakeGroups(const std::wstring& line, const Match& found, std::ptrdiff_t base, LineMatch& match);

  std::unique_ptr<const Compiled> m_compiled;
};

// The decimal value of a run of digits as the platform's wide-text-to-integer
// conversion reads it: leading digits only, clamped to the int range.
int WideToInt(const std::wstring& digits);
