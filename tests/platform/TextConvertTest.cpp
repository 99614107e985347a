#include "platform/TextConvert.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(TextConvert, RoundTripsEveryPlaneThroughUtf16AndUtf8) {
  const std::wstring samples[] = {L"", L"abc", L"受信メッセージ", L"絵文字 😀 と 𠮷", L"①ｱ～"};
  for (const auto& text : samples) {
    EXPECT_EQ(Utf16ToWide(WideToUtf16(text)), text);
    EXPECT_EQ(NarrowToWide(WideToNarrow(text)), text);
  }
}

TEST(TextConvert, NonBmpCharacterTakesTwoUtf16Units) {
  const std::u16string utf16 = WideToUtf16(L"😀");
  ASSERT_EQ(utf16.size(), 2u);
  EXPECT_EQ(utf16[0], 0xD83D);
  EXPECT_EQ(utf16[1], 0xDE00);
  EXPECT_EQ(WideToNarrow(L"😀"), "\xF0\x9F\x98\x80");
}

TEST(TextConvert, DamagedInputBecomesReplacementNotTruncation) {
  const std::u16string lone = {u'a', static_cast<char16_t>(0xD800), u'b'};
  EXPECT_EQ(Utf16ToWide(lone), L"a\xFFFD" L"b");
  EXPECT_EQ(NarrowToWide("a\xFF" "b"), L"a\xFFFD" L"b");
  EXPECT_EQ(NarrowToWide("a\xE3\x81"), L"a\xFFFD");            // cut sequence at the end
  EXPECT_EQ(NarrowToWide("\xC0\xAF"), L"\xFFFD");               // overlong form
  EXPECT_EQ(WideToNarrow(std::wstring(1, static_cast<wchar_t>(0xDC00))), "?");
}
