#pragma once
// The text cleanup as the six Boost.Regex patterns define it: the reference
// the tests and the fuzzer hold ToPlainText (plain scans, in mixiLib) to.
#include <string>

#include <boost/regex.hpp>

// Replaces matches of `pattern` in `text`: of each match only capture group
// `group` is replaced by `replacement` (the rest of the match stays), either
// the first match or, with `all`, every one. Returns the number of matches
// replaced. A match too complex for Boost.Regex ends the replacing there; the
// rest of the text stays as it was.
int RegexReplace(std::wstring& text, const boost::wregex& pattern, const std::wstring& replacement, int group,
                 bool all, boost::match_flag_type flags = boost::match_default);

// The six steps of ToPlainText, each pattern replaced everywhere with
// RegexReplace: "(\r<br>)", "(<[^>]+>)", "(&nbsp;)", "(&gt;)", "(&lt;)",
// "(&amp;)".
void ToPlainTextWithPatterns(std::wstring& text);
