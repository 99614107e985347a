#pragma once
// Conversions between the program's text forms.
//  - wide text (std::wstring, UTF-32 on Linux): the program's own texts;
//  - UTF-16 (std::u16string): what SQLite stores and returns;
//  - narrow text (std::string): the "system code page", which is UTF-8 here.
// Unpaired surrogates and invalid UTF-8 never stop a conversion: they become
// U+FFFD (or "?" in narrow text), so a damaged text still shows.
#include <string>
#include <string_view>

namespace platform {

std::u16string WideToUtf16(std::wstring_view text);
std::wstring Utf16ToWide(std::u16string_view text);
std::string WideToNarrow(std::wstring_view text);
std::wstring NarrowToWide(std::string_view text);
// Appends the narrow form of UTF-16 `text` to `out`, without the detour
// through wide text (the archive's listings convert every row's texts so).
void AppendUtf16AsNarrow(std::string& out, std::u16string_view text);
// Appends one character as UTF-8; a surrogate or a value above U+10FFFF, which
// UTF-8 cannot hold, as "?".
void AppendUtf8(std::string& out, char32_t c);

}  // namespace platform
