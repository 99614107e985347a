// Stored titles, nicknames and bodies as the site showed them: character
// references decoded once (bodies: only those the parser's cleanup left),
// body line breaks as the page meant them.
#include "store/DisplayText.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "store/NamedCharacterReferences.h"

namespace {

struct TextCase {
  const char* stored;
  const char* shown;
};

TEST(DisplayTextTest, LabelDecodesEveryReferenceOnce) {
  const TextCase cases[] = {
      {"", ""},
      {"plain 件名", "plain 件名"},
      {"A &amp; B", "A & B"},
      {"&amp;lt;", "&lt;"},                      // once: the result is not read again
      {"&#38;amp;", "&amp;"},
      {"&lt;b&gt;太字&lt;/b&gt;", "<b>太字</b>"},  // plain text, never markup
      {"&quot;引用&quot; &apos;x&apos;", "\"引用\" 'x'"},
      {"&#12354;&#x3042;&#X3042;", "あああ"},
      {"&#65;&#xe9;&#x20AC;&#128512;", "Aé€😀"},  // 1 to 4 bytes of UTF-8
      {"&#x10FFFF;", "\xF4\x8F\xBF\xBF"},
      {"&#0000000065;", "A"},                    // leading zeros
      {"a&nbsp;b", "a\xC2\xA0" "b"},
      {"&Agrave;&agrave;&thetasym;", "Ààϑ"},
      {"& &&amp; a&b", "& && a&b"},
      {"line\r\nbreak\r", "line\r\nbreak\r"},    // not a body: CRs are left to the caller
      // Not references: left as they are.
      {"&bogus;", "&bogus;"},
      {"&amp", "&amp"},
      {"&amp B", "&amp B"},
      {"&AMP;", "&AMP;"},                        // names are case-sensitive
      {"&thetasymx;", "&thetasymx;"},
      {"&;", "&;"},
      {"&#;&#x;&#X;", "&#;&#x;&#X;"},
      {"&#x3042", "&#x3042"},
      {"&#12a;&#xg1;", "&#12a;&#xg1;"},
      {"&#0;&#x0;", "&#0;&#x0;"},
      {"&#xD800;&#xDFFF;&#55296;", "&#xD800;&#xDFFF;&#55296;"},
      {"&#x110000;&#1114112;", "&#x110000;&#1114112;"},
      {"&#00000000065;&#x00000000041;", "&#00000000065;&#x00000000041;"},
      {"&#99999999999999999999999;", "&#99999999999999999999999;"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(DisplayLabel(c.stored), c.shown);
  }
}

TEST(DisplayTextTest, BodyDecodesWhatTheCleanupLeftAndDropsLoneCarriageReturns) {
  const TextCase cases[] = {
      {"", ""},
      {"a\r\nb", "a\nb"},
      // The site's lines end in CR LF, its breaks are CR <br>: a lone CR for
      // each line end of the page, CR LF for each break.
      {"\r一行目\r\n二行目\r\n\r", "一行目\n二行目\n"},
      {"\r紹介します\r\n\rたろうさんです\r\n\r\r", "紹介します\nたろうさんです\n"},
      {"a\r\r\nb\r", "a\nb"},
      {"a\nb", "a\nb"},
      {"&quot;x&quot; &apos;y&apos;", "\"x\" 'y'"},
      {"&#12354;&#x3042;&copy;&hellip;", "ああ©…"},
      {"&#60;b&#62;", "<b>"},  // numeric references were left by the cleanup
      // What the cleanup made of &lt; &gt; &amp; &nbsp; is text the body held.
      {"&lt;b&gt;", "&lt;b&gt;"},
      {"&amp;quot;", "&amp;quot;"},
      {"a&nbsp;b", "a&nbsp;b"},
      {"&bogus; &#0; &#xD800; &quot", "&bogus; &#0; &#xD800; &quot"},
      {"A&B\r\n&quot;C&quot;\r", "A&B\n\"C\""},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(DisplayBody(c.stored), c.shown);
  }
}

TEST(DisplayTextTest, AssignReplacesWhatTheStringHeld) {
  std::string out = "a longer text from the previous row &amp;";
  AssignDisplayLabel(out, "x&amp;y");
  EXPECT_EQ(out, "x&y");
  AssignDisplayBody(out, "no special characters");
  EXPECT_EQ(out, "no special characters");
  AssignDisplayBody(out, "");
  EXPECT_EQ(out, "");
}

// HTML 4's 252 names and &apos;: a few of each set against the characters
// they stand for, then every name of the table.
TEST(DisplayTextTest, NamedReferencesAreThoseOfHtml4AndApos) {
  const TextCase spotChecks[] = {
      // Latin-1
      {"&nbsp;", "\xC2\xA0"}, {"&copy;", "©"}, {"&frac34;", "¾"}, {"&Agrave;", "À"},
      {"&szlig;", "ß"}, {"&yuml;", "ÿ"},
      // symbols and Greek letters
      {"&fnof;", "ƒ"}, {"&Omega;", "Ω"}, {"&sigmaf;", "ς"}, {"&piv;", "ϖ"}, {"&hellip;", "…"},
      {"&alefsym;", "ℵ"}, {"&rArr;", "⇒"}, {"&infin;", "∞"}, {"&sdot;", "⋅"}, {"&lang;", "\xE2\x8C\xA9"},
      {"&loz;", "◊"}, {"&diams;", "♦"},
      // special
      {"&quot;", "\""}, {"&amp;", "&"}, {"&OElig;", "Œ"}, {"&tilde;", "˜"}, {"&zwj;", "\xE2\x80\x8D"},
      {"&ndash;", "–"}, {"&bdquo;", "„"}, {"&euro;", "€"},
      {"&apos;", "'"},
  };
  for (const TextCase& c : spotChecks) EXPECT_EQ(DisplayLabel(c.stored), c.shown) << c.stored;

  const auto table = NamedCharacterReferences();
  EXPECT_EQ(table.size(), 252u + 1u);
  std::set<std::string_view> names;
  for (const NamedCharacterReference& entry : table) {
    SCOPED_TRACE(std::string(entry.name));
    names.insert(entry.name);
    EXPECT_EQ(FindNamedCharacterReference(entry.name), entry.codePoint);
    const std::string reference = "&" + std::string(entry.name) + ";";
    const std::string shown = DisplayLabel(reference);
    EXPECT_NE(shown, reference);
    EXPECT_LE(shown.size(), 3u);  // one character of the BMP
    const bool cleanedFromBodies =
        entry.name == "amp" || entry.name == "lt" || entry.name == "gt" || entry.name == "nbsp";
    EXPECT_EQ(DisplayBody(reference), cleanedFromBodies ? reference : shown);
    EXPECT_EQ(DisplayLabel("&" + std::string(entry.name)), "&" + std::string(entry.name));
  }
  EXPECT_EQ(names.size(), table.size());
  EXPECT_EQ(FindNamedCharacterReference("Apos"), 0u);
  EXPECT_EQ(FindNamedCharacterReference(""), 0u);
}

}  // namespace
