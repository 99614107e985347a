// ToPlainText, and RegexReplace through which the tests define it.
#include "mixiLib/TextCleanup.h"

#include <iterator>
#include <random>

#include <gtest/gtest.h>

#include "tests/support/CleanupPatterns.h"

namespace {

// One table row: `name` becomes the test's suffix, and `in` is cleaned and must equal `out`.
struct CleanupCase {
  const char* name;
  std::wstring in;
  std::wstring out;
};

class ToPlainTextTest : public ::testing::TestWithParam<CleanupCase> {};

// Each case is held to both ToPlainText and ToPlainTextWithPatterns, the pattern-based reference
// from the support header, so the table checks the reference too.
TEST_P(ToPlainTextTest, Cleans) {
  std::wstring text = GetParam().in;
  ToPlainText(text);
  EXPECT_EQ(text, GetParam().out);
  std::wstring byPatterns = GetParam().in;
  ToPlainTextWithPatterns(byPatterns);
  EXPECT_EQ(byPatterns, GetParam().out);
}

// The plain scans of ToPlainText against the six patterns themselves, on
// texts made of the pieces where the two could part: stray and nested angle
// brackets, "<>", entities cut short or overlapping, line breaks.
TEST(ToPlainTextTest, ScansGiveWhatThePatternsGive) {
  const std::wstring pieces[] = {L"<", L">", L"<>", L"<br>", L"\r", L"\r<br>", L"\n", L"&", L"&amp;", L"&lt;",
                                 L"&gt;", L"&nbsp;", L"amp;", L"lt;", L"nbsp", L"a", L"日", L"<b x='>'>", L" "};
  // A fixed seed makes every run draw the same texts, so the round number printed on failure can
  // be replayed.
  std::mt19937 random(12345);
  std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
  // Zero to twelve pieces a text, so the empty text is drawn too.
  std::uniform_int_distribution<int> length(0, 12);
  for (int round = 0; round < 20000; ++round) {
    std::wstring text;
    for (int n = length(random); n > 0; --n) text += pieces[pick(random)];
    std::wstring fast = text;
    std::wstring reference = text;
    ToPlainText(fast);
    ToPlainTextWithPatterns(reference);
    ASSERT_EQ(fast, reference) << "round " << round;
  }
}

// Traced through the first case: "\r<br>" becomes "\r\n" while a lone "<br>" goes, "&nbsp;"
// becomes a space, "&lt;" and "&gt;" become brackets, and "&amp;amp;" is decoded once to "&amp;".
// Tags are stripped before entities are decoded, so an encoded tag survives as text, and "&amp;"
// is decoded last, so "&amp;lt;" ends as "&lt;" and not "<".
INSTANTIATE_TEST_SUITE_P(
    Texts, ToPlainTextTest,
    ::testing::Values(
        CleanupCase{"LineBreaksTagsAndEntities", L"a\r<br>b<br>c&nbsp;&lt;d&gt;&amp;amp;", L"a\r\nbc <d>&amp;"},
        CleanupCase{"OtherEntitiesStay", L"<b>bold</b> &quot;x&quot;", L"bold &quot;x&quot;"},
        CleanupCase{"EncodedTagSurvivesAsText", L"&lt;b&gt;x&lt;/b&gt;", L"<b>x</b>"},
        CleanupCase{"AmpersandDecodedLast", L"&amp;lt;&amp;gt;&amp;nbsp;", L"&lt;&gt;&nbsp;"},
        CleanupCase{"BrWithoutCarriageReturnJustGoes", L"a<br>b<br />c", L"abc"},
        CleanupCase{"TagAcrossAttributes", L"<a href=\"x\" title='y'>link</a>", L"link"},
        CleanupCase{"UnclosedTagStays", L"a < b and <c", L"a < b and <c"},
        CleanupCase{"EmptyTagStays", L"<>", L"<>"},
        CleanupCase{"PlainTextUnchanged", L"日本語 text", L"日本語 text"},
        CleanupCase{"Empty", L"", L""}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// One call of RegexReplace: `all` picks every match or only the first, and `out` is the text after
// the call.
struct ReplaceCase {
  const char* name;
  std::wstring text;
  const wchar_t* pattern;
  bool all;
  int replaced;  // what RegexReplace returns: matches found
  std::wstring out;
};

class RegexReplaceTest : public ::testing::TestWithParam<ReplaceCase> {};

// Group 1 of each match becomes "-"; the rest of the match stays.
TEST_P(RegexReplaceTest, Replaces) {
  std::wstring text = GetParam().text;
  // The replacement "-" goes into group 1, and the return value is compared with the expected
  // count of matches.
  EXPECT_EQ(RegexReplace(text, boost::wregex(GetParam().pattern), L"-", 1, GetParam().all), GetParam().replaced);
  EXPECT_EQ(text, GetParam().out);
}

// With "(x*)" on "abc", the empty match at each of positions 0, 1 and 2 gets a "-" before the
// search steps over one kept character, giving "-a-b-c" and a count of 3. A group captured inside
// a look-ahead, or one that took no part, still counts its match but changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegexReplaceTest,
    ::testing::Values(
        ReplaceCase{"ReplacesOnlyTheGroupAndCountsMatches", L"x=1; y=22; z=333", L"=([0-9]+);", true, 2,
                    L"x=-; y=-; z=333"},
        ReplaceCase{"FirstMatchOnlyWithoutAll", L"aXbXc", L"(X)", false, 1, L"a-bXc"},
        ReplaceCase{"EmptyMatchesStepOneCharacterAndKeepIt", L"abc", L"(x*)", true, 3, L"-a-b-c"},
        ReplaceCase{"NoMatchLeavesTheText", L"abc", L"(z)", true, 0, L"abc"},
        ReplaceCase{"GroupInALookAheadReplacesNothing", L"ab", L"a(?=(b))", true, 1, L"ab"},
        ReplaceCase{"GroupThatTookNoPartReplacesNothing", L"ab", L"a(z)?", true, 1, L"ab"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
