// CMixi::Login against the loopback site: the form body, the success marker
// and repeated attempts.
#include <gtest/gtest.h>

#include "mixiLib/CMixi.h"
#include "mixiLib/MixiConstants.h"
#include "tests/mixiLib/MixiTestSupport.h"
#include "tests/support/FakeMixiServer.h"

namespace {

using mixitest::kEmail;
using mixitest::kPassword;
using mixitest::ClientFor;
using mixitest::Page;

TEST(MixiConstantsTest, SiteIsMixiOnPortEighty) {
  EXPECT_EQ(MixiService().hostName, L"mixi.jp");
  EXPECT_EQ(MixiService().port, 80);
}

TEST(PercentEncodeTest, KeepsOnlyUnreservedCharacters) {
  EXPECT_EQ(PercentEncode("AZaz09-._~"), "AZaz09-._~");
  EXPECT_EQ(PercentEncode("a&b=c+d%e f"), "a%26b%3Dc%2Bd%25e%20f");
  EXPECT_EQ(PercentEncode("user@example.com"), "user%40example.com");
  EXPECT_EQ(PercentEncode("あ"), "%E3%81%82");
  EXPECT_EQ(PercentEncode(""), "");
}

// Whatever the password holds, the site receives it as typed and signs in.
class LoginPasswordTest : public ::testing::TestWithParam<const char*> {};

TEST_P(LoginPasswordTest, PasswordReachesTheSiteAsTyped) {
  FakeMixiServer site;
  const std::string password = GetParam();
  site.SetCredentials("a+b@example.com", password);
  auto mixi = ClientFor(site, "a+b@example.com", password);
  EXPECT_TRUE(mixi->Login());
  EXPECT_TRUE(mixi->LoggedIn());
  const auto requests = site.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/login.pl");
  EXPECT_EQ(requests[0].body, "email=a%2Bb%40example.com&password=" + PercentEncode(password) +
                                  "&next_url=/home.pl&sticky=on");
}

INSTANTIATE_TEST_SUITE_P(Passwords, LoginPasswordTest,
                         ::testing::Values("plain", "a&b", "a=b", "a+b", "100%", "with space", "&password=x",
                                           "パスワード", ""));

TEST(LoginTest, WrongPasswordFailsAndStaysSignedOut) {
  FakeMixiServer site;
  site.SetCredentials(kEmail, kPassword);
  auto mixi = ClientFor(site, kEmail, "wrong");
  EXPECT_FALSE(mixi->Login());
  EXPECT_FALSE(mixi->LoggedIn());
}

TEST(LoginTest, SecondAttemptResendsTheSameBodyOnTheSameConnection) {
  FakeMixiServer site;
  site.SetCredentials(kEmail, "other");
  auto mixi = ClientFor(site);
  EXPECT_FALSE(mixi->Login());
  EXPECT_EQ(mixi->LastSignIn().reason, FailureReason::SignInFailed);
  const std::string body = mixi->LoginData();
  site.SetCredentials(kEmail, kPassword);
  EXPECT_TRUE(mixi->Login());
  EXPECT_TRUE(mixi->LastSignIn().ok()) << FailureReasonText(mixi->LastSignIn());
  EXPECT_EQ(mixi->LoginData(), body);
  const auto requests = site.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].body, requests[0].body);
  EXPECT_EQ(requests[1].remotePort, requests[0].remotePort);
}

struct MarkerCase {
  const char* name;
  std::string page;
  bool signsIn;
};

class LoginMarkerTest : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(LoginMarkerTest, OnlyTheExactMarkerSignsIn) {
  FakeMixiServer site;
  site.SetCredentials(kEmail, kPassword);
  site.SetRawPage(FakeMixiServer::kLoginTarget, GetParam().page);
  auto mixi = ClientFor(site);
  EXPECT_EQ(mixi->Login(), GetParam().signsIn);
  EXPECT_EQ(mixi->LoggedIn(), GetParam().signsIn);
}

const std::string kMarker = FakeMixiServer::kRefreshMarker;

INSTANTIATE_TEST_SUITE_P(
    Pages, LoginMarkerTest,
    ::testing::Values(
        MarkerCase{"MarkerAlone", kMarker, true},
        MarkerCase{"MarkerInsideALargerPage",
                   Page({"<html><head><title>mixi</title>", "<p>" + std::string(5000, 'z') + kMarker + "</p>",
                         "</head></html>"}),
                   true},
        MarkerCase{"LowerCaseEscape",
                   "<meta http-equiv=\"refresh\" content=\"0;url=/check.pl?n=%2fhome.pl\">", false},
        MarkerCase{"UpperCaseTag", "<META http-equiv=\"refresh\" content=\"0;url=/check.pl?n=%2Fhome.pl\">", false},
        MarkerCase{"OtherTarget", "<meta http-equiv=\"refresh\" content=\"0;url=/check.pl?n=%2Fhome.pm\">", false},
        MarkerCase{"SignInPageAgain", Page({"<form action=\"/login.pl\">", "</form>"}), false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(LoginTest, EmptySignInAnswerFails) {
  FakeMixiServer site;
  site.SetCredentials(kEmail, kPassword);
  site.SetFault(FakeMixiServer::kLoginTarget, FakeMixiServer::Fault::Empty);
  auto mixi = ClientFor(site);
  EXPECT_FALSE(mixi->Login());
}

TEST(LoginTest, UnreachableSiteFails) {
  int port = 0;
  {
    FakeMixiServer gone;
    port = gone.port();
  }
  CMixi mixi(kEmail, kPassword, L"Pavoke");
  mixi.SetServer(L"127.0.0.1", static_cast<std::uint16_t>(port));
  EXPECT_FALSE(mixi.Login());
}

}  // namespace
