/*
 * Folds UTF-16 units one by one so a text and a pre-folded filter compare unit for unit.
 */
#include "store/SearchFold.h"

char16_t FoldSearchUnit(char16_t unit) {
  // None of the look-alikes is ASCII, so ASCII needs only lowering.
  if (unit < 0x80) return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + (u'a' - u'A')) : unit;
  switch (unit) {
    case 0xFF5E: return 0x301C;  // ～ -> 〜
    case 0xFF0D: return 0x2212;  // － -> −
    case 0x2225: return 0x2016;  // ∥ -> ‖
    case 0xFFE0: return 0x00A2;  // ￠ -> ¢
    case 0xFFE1: return 0x00A3;  // ￡ -> £
    case 0xFFE2: return 0x00AC;  // ￢ -> ¬
    case 0x2015: return 0x2014;  // ― -> —
    default: return unit;
  }
}

std::u16string FoldForSearch(std::u16string_view text) {
  std::u16string folded(text);
  // Folding is one unit to one unit, so the folded text keeps the length and positions of the
  // original.
  for (char16_t& unit : folded) unit = FoldSearchUnit(unit);
  return folded;
}

// Only `text` is folded, unit by unit as it is compared, so stored texts are never copied.
bool SearchTextContains(std::u16string_view text, std::u16string_view foldedFilter) {
  if (foldedFilter.empty()) return true;
  // Also keeps lastStart from wrapping around below zero.
  if (text.size() < foldedFilter.size()) return false;
  const char16_t first = foldedFilter.front();
  // For text of 5 units and a filter of 2, the starts run from 0 to 3.
  const std::size_t lastStart = text.size() - foldedFilter.size();
  for (std::size_t start = 0; start <= lastStart; ++start) {
    if (FoldSearchUnit(text[start]) != first) continue;
    std::size_t matched = 1;
    while (matched < foldedFilter.size() && FoldSearchUnit(text[start + matched]) == foldedFilter[matched]) ++matched;
    if (matched == foldedFilter.size()) return true;
  }
  return false;
}

std::size_t SearchCharacterCount(std::u16string_view text) {
  std::size_t count = 0;
  for (const char16_t unit : text) {
    // A lone high surrogate still counts as one character.
    if (unit < 0xDC00 || unit > 0xDFFF) ++count;  // a low surrogate ends a character its high one began
  }
  return count;
}
