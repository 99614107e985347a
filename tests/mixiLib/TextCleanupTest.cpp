// ToPlainText and RegexReplace.
#include "mixiLib/TextCleanup.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>

namespace {

struct CleanupCase {
  const char* name;
  std::wstring in;
  std::wstring out;
};

class ToPlainTextTest : public ::testing::TestWithParam<CleanupCase> {};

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
  std::mt19937 random(12345);
  std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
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

TEST(RegexReplaceTest, ReplacesOnlyTheGroupAndCountsMatches) {
  std::wstring text = L"x=1; y=22; z=333";
  const boost::wregex pattern(L"=([0-9]+);");
  EXPECT_EQ(RegexReplace(text, pattern, L"N", 1, true), 2);
  EXPECT_EQ(text, L"x=N; y=N; z=333");
}

TEST(RegexReplaceTest, FirstMatchOnlyWithoutAll) {
  std::wstring text = L"aXbXc";
  EXPECT_EQ(RegexReplace(text, boost::wregex(L"(X)"), L"-", 1, false), 1);
  EXPECT_EQ(text, L"a-bXc");
}

TEST(RegexReplaceTest, EmptyMatchesStepOneCharacterAndKeepIt) {
  std::wstring text = L"abc";
  EXPECT_EQ(RegexReplace(text, boost::wregex(L"(x*)"), L"-", 1, true), 3);
  EXPECT_EQ(text, L"-a-b-c");
}

TEST(RegexReplaceTest, NoMatchLeavesTheText) {
  std::wstring text = L"abc";
  EXPECT_EQ(RegexReplace(text, boost::wregex(L"(z)"), L"-", 1, true), 0);
  EXPECT_EQ(text, L"abc");
}

TEST(RegexReplaceTest, GroupOutsideTheMatchReplacesNothing) {
  std::wstring text = L"ab";
  EXPECT_EQ(RegexReplace(text, boost::wregex(L"a(?=(b))"), L"-", 1, true), 1);
  EXPECT_EQ(text, L"ab");
  EXPECT_EQ(RegexReplace(text, boost::wregex(L"a(z)?"), L"-", 1, true), 1);
  EXPECT_EQ(text, L"ab");
}

}  // namespace
