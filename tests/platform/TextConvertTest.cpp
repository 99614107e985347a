/*
 * Checks that wide text survives the trip through UTF-16 and through narrow UTF-8, that a
 * character beyond the Basic Multilingual Plane becomes a surrogate pair, and that damaged input
 * decodes to U+FFFD in place rather than ending the text.
 */
#include "platform/TextConvert.h"

#include <gtest/gtest.h>

TEST(TextConvert, RoundTripsEveryPlaneThroughUtf16AndUtf8) {
  const std::wstring samples[] = {L"", L"abc", L"受信メッセージ", L"絵文字 😀 と 𠮷", L"①ｱ～"};
  for (const auto& text : samples) {
    EXPECT_EQ(platform::Utf16ToWide(platform::WideToUtf16(text)), text);
    EXPECT_EQ(platform::NarrowToWide(platform::WideToNarrow(text)), text);
  }
}

TEST(TextConvert, NonBmpCharacterTakesTwoUtf16Units) {
  const std::u16string utf16 = platform::WideToUtf16(L"😀");
  ASSERT_EQ(utf16.size(), 2u);
  EXPECT_EQ(utf16[0], 0xD83D);
  EXPECT_EQ(utf16[1], 0xDE00);
  EXPECT_EQ(platform::WideToNarrow(L"😀"), "\xF0\x9F\x98\x80");
}

// A wide lone surrogate has no UTF-8 form and comes out as "?"; the overlong two-byte form gives a
// single replacement character.
TEST(TextConvert, DamagedInputBecomesReplacementNotTruncation) {
  const std::u16string lone = {u'a', static_cast<char16_t>(0xD800), u'b'};
  EXPECT_EQ(platform::Utf16ToWide(lone), L"a\xFFFD" L"b");
  EXPECT_EQ(platform::NarrowToWide("a\xFF" "b"), L"a\xFFFD" L"b");
  EXPECT_EQ(platform::NarrowToWide("a\xE3\x81"), L"a\xFFFD");            // cut sequence at the end
  EXPECT_EQ(platform::NarrowToWide("\xC0\xAF"), L"\xFFFD");               // overlong form
  EXPECT_EQ(platform::WideToNarrow(std::wstring(1, static_cast<wchar_t>(0xDC00))), "?");
}
