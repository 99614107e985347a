#pragma once
// The search's rule for when a text contains a filter: ASCII letters match
// in either case (as SQLite's LIKE does), every other character exactly,
// except that each pair of look-alike characters below counts as one
// character. The site's EUC-JP, decoded as the program decodes it, and the
// input methods of Linux give different code points for them:
//   〜 U+301C / ～ U+FF5E    − U+2212 / － U+FF0D    ‖ U+2016 / ∥ U+2225
//   ¢ U+00A2 / ￠ U+FFE0    £ U+00A3 / ￡ U+FFE1    ¬ U+00AC / ￢ U+FFE2
//   — U+2014 / ― U+2015
// Both sides are folded to one form before they are compared; a stored text
// is never changed.
#include <cstddef>
#include <string>
#include <string_view>

// One UTF-16 unit in its folded form.
char16_t FoldSearchUnit(char16_t unit);
// `text` with every unit folded.
std::u16string FoldForSearch(std::u16string_view text);
// Whether `text` holds `foldedFilter` (folded by FoldForSearch) under the rule.
bool SearchTextContains(std::u16string_view text, std::u16string_view foldedFilter);
// The number of characters (code points) of UTF-16 `text`.
std::size_t SearchCharacterCount(std::u16string_view text);
