// LinePattern: the same matches as the wide pattern itself, a match too
// complex for Boost.Regex counting as no match, and the required text.
#include "mixiLib/LinePattern.h"

#include <cwchar>

#include <boost/regex.hpp>
#include <gtest/gtest.h>

#include "mixiLib/ListPageParams.h"
#include "mixiLib/MessagePageParams.h"
#include "tests/support/CleanupPatterns.h"

namespace {

// Nested repeats over a run of "x" without the final character: Boost.Regex
// gives up on it by throwing. One pattern in ASCII (searched as narrow text),
// one not (searched as wide text).
const wchar_t* const kExplosivePatterns[] = {L"(x+x+)+y", L"(x+x+)+あ"};
const std::wstring kRunOfX(40, L'x');

TEST(LinePatternTest, TooComplexMatchIsNoMatch) {
  for (const wchar_t* explosive : kExplosivePatterns) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(explosive)));
    ASSERT_THROW(boost::regex_search(kRunOfX, boost::wregex(explosive)), std::runtime_error);
    const LinePattern pattern(explosive, L"");
    LineMatch match;
    EXPECT_FALSE(pattern.Search(kRunOfX, match));
    // The same pattern still matches where it can.
    std::wstring line = L"xx";
    line += explosive[std::wcslen(explosive) - 1];
    EXPECT_TRUE(pattern.Search(line, match));
    EXPECT_EQ(match.str(0), line);
  }
}

TEST(LinePatternTest, TooComplexReplaceKeepsTheText) {
  std::wstring text = L"xxy " + kRunOfX;
  EXPECT_EQ(RegexReplace(text, boost::wregex(kExplosivePatterns[0]), L"-", 1, true), 1);
  EXPECT_EQ(text, L"-y " + kRunOfX);
}

TEST(LinePatternTest, RequiredTextOnlySkipsLinesThatCannotMatch) {
  const LinePattern pattern(L"<h3>(.+)</h3>", L"<h3>");
  LineMatch match;
  ASSERT_TRUE(pattern.Search(L"a<h3>t</h3>", match));
  EXPECT_EQ(match.str(1), L"t");
  EXPECT_FALSE(pattern.Search(L"<H3>t</H3>", match));
}

// Every page pattern on lines mixing ASCII and other characters gives the
// groups the wide pattern gives.
TEST(LinePatternTest, GroupsAreThoseOfTheWidePattern) {
  const LinePattern* patterns[] = {
      &InboxPageParams().userLinkRegex, &InboxPageParams().dateRegex,        &InboxPageParams().titleRegex,
      &InboxListParams().nextPageRegex, &InboxListParams().messageLinkRegex,
  };
  const std::wstring lines[] = {
      L"<a href=\"show_friend.pl?id=12\">名前①</a>",
      L"x<a href=\"show_friend.pl?id=1\">あ</a><a href=\"show_friend.pl?id=2\">い</a>\r",
      L"<a href=\"show_friend.pl?id=\">empty</a>",
      L"<dd>2009年7月6日 9時5分</dd><h3>件名</h3>",
      L"<h3>\u2028改行\u0085</h3><h3>二</h3>",
      L"<a href=\"list_message.pl?page=12&box=inbox\">次を表示</a>",
      L"<td><a HrEf=\"view_message.pl?id=0abc&box=inbox&page=3\">件名ｱ</a></td>",
      L"<a href=\"view_message.pl?id=ABC&box=inbox&page=3\">",
      L"日本語だけの行",
      L"",
  };
  for (const LinePattern* pattern : patterns) {
    const boost::wregex asWritten(pattern->Text());
    for (const std::wstring& line : lines) {
      SCOPED_TRACE(testing::PrintToString(line));
      boost::wsmatch wide;
      const bool wideFound = boost::regex_search(line, wide, asWritten);
      LineMatch match;
      ASSERT_EQ(pattern->Search(line, match), wideFound);
      if (!wideFound) continue;
      for (std::size_t i = 0; i < wide.size(); ++i) EXPECT_EQ(match.str(i), wide.str(static_cast<int>(i))) << i;
    }
  }
}

TEST(WideToIntTest, ReadsDigitsAndClamps) {
  EXPECT_EQ(WideToInt(L"0042"), 42);
  EXPECT_EQ(WideToInt(L"2147483647"), 2147483647);
  EXPECT_EQ(WideToInt(L"99999999999999999999"), 2147483647);
  EXPECT_EQ(WideToInt(L""), 0);
}

}  // namespace
