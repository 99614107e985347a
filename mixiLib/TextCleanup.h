#pragma once
// Turning a fragment of a message page's HTML into plain text.
#include <boost/regex.hpp>
#include <string>

// Replaces matches of `pattern` in `text`: of each match only capture group
// `group` is replaced by `replacement` (the rest of the match stays), either
// the first match or, with `all`, every one. Returns the number of matches
// replaced. A match too complex for Boost.Regex ends the replacing there; the
// rest of the text stays as it was.
int RegexReplace(std::wstring& text, const boost::wregex& pattern, const std::wstring& replacement, int group,
                 bool all, boost::match_flag_type flags = boost::match_default);

// Rewrites `text` in place, in this order: "\r<br>" to "\r\n", every tag
// removed, then &nbsp; &gt; &lt; and last &amp; decoded (so "&amp;lt;" gives
// "&lt;"). No other entity is decoded.
//
// The six steps are defined by their patterns: "(\r<br>)", "(<[^>]+>)",
// "(&nbsp;)", "(&gt;)", "(&lt;)", "(&amp;)", each replaced everywhere with
// RegexReplace. ToPlainTextWithPatterns does exactly that; ToPlainText gives
// the same result with plain scans (a regex search per match costs about a
// microsecond, which made a long message's cleanup dozens of times slower
// than decoding it). Tests and the fuzzer hold the two to the same result.
void ToPlainText(std::wstring& text);
void ToPlainTextWithPatterns(std::wstring& text);

// The second of those steps alone: removes what "(<[^>]+>)" matches, from a
// "<" to the first ">" after it with at least one character between.
void RemoveTags(std::wstring& text);

// Builds the cleanup patterns (WebClientInit calls it at program start).
void BuildCleanupPatterns();
