// DecodePageLines on pages in memory: line splitting, EUC-JP as code page
// 51932 decodes it, undecodable and very long lines, stopping, a missing
// decoder.
#include "mixiLib/DecodePageLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Collects each line that DecodePageLines hands over and returns true every time, so the walk
// never stops early; the table cases and the long-line test compare against this vector.
std::vector<std::wstring> Decode(const std::string& bytes) {
  std::vector<std::wstring> lines;
  DecodePageLines(bytes.data(), bytes.size(), [&](const std::wstring& line) {
    lines.push_back(line);
    return true;
  });
  return lines;
}

using Lines = std::vector<std::wstring>;

// One table row; the gtest case name is taken from name, so each name must be a valid and unique
// identifier.
struct DecodeCase {
  const char* name;
  std::string bytes;
  Lines lines;
};

class DecodeCaseTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeCaseTest, BytesGiveLines) { EXPECT_EQ(Decode(GetParam().bytes), GetParam().lines); }

// The ZeroByte case builds the std::string from a pointer and a length of 8, so the embedded zero
// and "cd" stay in the page; a plain literal would end at the zero. The final line feed adds no
// empty line, but leading line feeds do give empty lines.
INSTANTIATE_TEST_SUITE_P(
    Pages, DecodeCaseTest,
    ::testing::Values(
        DecodeCase{"Empty", "", {}},
        DecodeCase{"FinalLineFeedAddsNoLine", "a\nb\n", {L"a", L"b"}},
        DecodeCase{"LastLineWithoutLineFeed", "a\nb", {L"a", L"b"}},
        DecodeCase{"EmptyLinesKept", "\n\na", {L"", L"", L"a"}},
        DecodeCase{"CarriageReturnStays", "a\r\nb\r\n", {L"a\r", L"b\r"}},
        DecodeCase{"LoneCarriageReturnIsNoLineEnd", "a\rb\n", {L"a\rb"}},
        DecodeCase{"Kanji", "\xC6\xFC\xCB\xDC\n", {L"日本"}},
        DecodeCase{"NecSpecialCircledOne", "\xAD\xA1\n", {L"\u2460"}},
        DecodeCase{"HalfWidthKatakana", "\x8E\xB1\x8E\xDF\n", {L"\uFF71\uFF9F"}},
        DecodeCase{"WaveDashAsFullWidthTilde", "\xA1\xC1\n", {L"\uFF5E"}},
        DecodeCase{"InvalidLineLostOthersKept", "ok\n\xFF\xFF\nfine\n", {L"ok", L"fine"}},
        DecodeCase{"LineEndingInsideACharacterLost", "\xC6\nnext\n", {L"next"}},
        DecodeCase{"LeadByteBeforeLineFeedDoesNotEatIt", "a\xC6\nb\n", {L"b"}},
        DecodeCase{"ZeroByteEndsTheLineText", std::string("ab\0cd\nef", 8), {L"ab", L"ef"}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(DecodePageLinesTest, LinesLongerThanTheFirstBufferAreDecodedWhole) {
  for (const size_t length : {32767u, 32768u, 32769u, 100000u}) {
    SCOPED_TRACE(length);
    std::string page(length, 'x');
    page += "\xA4\xA2\nshort\n";  // ends in "あ"
    const auto lines = Decode(page);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), length + 1);
    EXPECT_EQ(lines[0].back(), L'あ');
    EXPECT_EQ(lines[1], L"short");
  }
}

// The action returns false on "two" after recording it, so "two" is still seen and "three" never
// reaches the action.
TEST(DecodePageLinesTest, ActionStopsTheWalk) {
  const std::string page = "one\ntwo\nthree\n";
  std::vector<std::wstring> seen;
  DecodePageLines(page.data(), page.size(), [&](const std::wstring& line) {
    seen.push_back(line);
    return line != L"two";
  });
  EXPECT_EQ(seen, (Lines{L"one", L"two"}));
}

// The counter must stay 0 because the exception comes before any line is delivered; the last call
// uses the default code set and must not throw.
TEST(DecodePageLinesTest, CodeSetThatCannotBeOpenedThrowsInsteadOfGivingNoLines) {
  const std::string page = "one\ntwo\n";
  int lines = 0;
  try {
    DecodePageLines(
        page.data(), page.size(),
        [&](const std::wstring&) {
          ++lines;
          return true;
        },
        "NO-SUCH-CODE-SET");
    FAIL() << "no exception";
  } catch (const DecoderUnavailable& error) {
    EXPECT_EQ(error.encoding(), "NO-SUCH-CODE-SET");
    EXPECT_NE(std::string(error.what()).find("NO-SUCH-CODE-SET"), std::string::npos) << error.what();
  }
  EXPECT_EQ(lines, 0);
  // The pages' own code set is there.
  EXPECT_NO_THROW(DecodePageLines(page.data(), page.size(), [](const std::wstring&) { return true; }));
}

// A length of 6 covers only "one\ntw", so "tw" arrives as a final line without a line feed, and
// the bytes past the length are never read.
TEST(DecodePageLinesTest, ReadsExactlyTheGivenLength) {
  const std::string page = "one\ntwo\nthree";
  std::vector<std::wstring> seen;
  DecodePageLines(page.data(), 6, [&](const std::wstring& line) {
    seen.push_back(line);
    return true;
  });
  EXPECT_EQ(seen, (Lines{L"one", L"tw"}));
}

}  // namespace
