// HoldsSignInForm: which pages count as the site's sign-in form.
#include "mixiLib/SignInFormScan.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/mixiLib/MixiTestSupport.h"

namespace {

// `page` is the HTML to scan. `holdsForm` is what HoldsSignInForm has to answer for it.
struct FormCase {
  const char* name;
  std::string page;
  bool holdsForm;
};

class SignInFormScanTest : public ::testing::TestWithParam<FormCase> {};

// The answer is true only when some form tag's action attribute names login.pl at the site's root.
TEST_P(SignInFormScanTest, PageHoldsTheFormOrNot) { EXPECT_EQ(HoldsSignInForm(GetParam().page), GetParam().holdsForm); }

// Tag and attribute names match without regard to capitals. Double, single or no quotes work, as
// do spaces around "=" and a tag across lines. Absolute, scheme-relative and relative actions
// count, as does any form on the page. A different name or folder, a tag that only starts with
// "form", a data-action attribute, an input's value, plain text and a tag left unfinished do not
// count.
INSTANTIATE_TEST_SUITE_P(
    Pages, SignInFormScanTest,
    ::testing::Values(
        FormCase{"SitesSignInPage", mixitest::SignInFormPage(), true},
        FormCase{"UpperCaseTagAndAttribute", "<FORM METHOD=\"POST\" Action=\"/login.pl\">", true},
        FormCase{"AbsoluteWithQuery", "<form action='https://mixi.jp/login.pl?from=login1'>", true},
        FormCase{"SchemeRelative", "<form action=\"//mixi.jp/login.pl\">", true},
        FormCase{"RelativeUnquoted", "<form method=post action=login.pl>", true},
        FormCase{"SpacesAroundTheEqualsSign", "<form action = \"/login.pl\" >", true},
        FormCase{"TagAcrossLines", "<form\n  name=\"login\"\n  action=\"/login.pl\"\n>", true},
        FormCase{"SecondFormOfThePage", "<form action=\"/search.pl\"></form>\n<form action=\"/login.pl\">", true},
        FormCase{"InsideEucJpText", mixitest::Page({"ログイン", "<form action=\"/login.pl\">", "メール"}), true},
        FormCase{"OtherAction", "<form action=\"/search.pl\">", false},
        FormCase{"LongerName", "<form action=\"/login.pl.bak\">", false},
        FormCase{"OtherFolder", "<form action=\"/admin/login.pl\">", false},
        FormCase{"OtherHostsRoot", "<form action=\"http://mixi.jp/\">", false},
        FormCase{"LinkNotForm", "<a href=\"/login.pl\">ログイン</a>", false},
        FormCase{"OtherTagStartingWithForm", "<formation action=\"/login.pl\">", false},
        FormCase{"AttributeEndingInAction", "<form data-action=\"/login.pl\">", false},
        FormCase{"FormWithoutAction", "<form>\n<input name=\"action\" value=\"/login.pl\">", false},
        FormCase{"PathInText", "<p>action=\"/login.pl\"</p>", false},
        FormCase{"Empty", "", false},
        FormCase{"CutInsideTheTag", "<form", false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
