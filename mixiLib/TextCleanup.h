#pragma once
// Turning a fragment of a message page's HTML into plain text.
#include <string>

// Rewrites `text` in place, in this order: "\r<br>" to "\r\n", every tag
// removed, then &nbsp; &gt; &lt; and last &amp; decoded (so "&amp;lt;" gives
// "&lt;"). No other entity is decoded.
//
// The six steps are defined by their patterns: "(\r<br>)", "(<[^>]+>)",
// "(&nbsp;)", "(&gt;)", "(&lt;)", "(&amp;)", each replaced everywhere. This
// gives the same result with plain scans (a regex search per match costs
// about a microsecond, which made a long message's cleanup dozens of times
// slower than decoding it). Tests and the fuzzer hold it to what the patterns
// give (tests/support/CleanupPatterns.h).
void ToPlainText(std::wstring& text);

// The second of those steps alone: removes what "(<[^>]+>)" matches, from a
// "<" to the first ">" after it with at least one character between.
void RemoveTags(std::wstring& text);
