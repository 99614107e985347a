#pragma once
// Line-by-line decoding of a page of the site.
//
// The page's bytes are split at line feeds (removed; a carriage return before
// one stays at the end of its line; a last line without a line feed is still
// a line; nothing follows a final line feed). Each line is decoded from the
// site's EUC-JP as Windows code page 51932 does (glibc's "EUC-JP-MS": NEC
// special characters such as ①, half-width katakana, A1 C1 as U+FF5E), and
// the text up to its first zero character goes to `action`. A line that does
// not decode is skipped; the other lines are not affected. A line of any
// length is decoded whole. `action` returns false to stop the walk.
//
// When the system cannot convert from `encoding` (glibc without its
// EUC-JP-MS module), no line could ever decode: DecodePageLines throws
// DecoderUnavailable rather than hand over a page without lines. Callers
// other than tests leave `encoding` as it is.
#include <cstddef>
#include <functional>
#include <string>

#include "mixiLib/DecoderUnavailable.h"

using PageLineAction = std::function<bool(const std::wstring& line)>;

// The code set the pages are decoded from.
inline constexpr const char* kPageEncoding = "EUC-JP-MS";

void DecodePageLines(const char* bytes, std::size_t length, const PageLineAction& action,
                     const char* encoding = kPageEncoding);
