// CMixi::Login against the loopback site: the form body, the success marker,
// repeated attempts and why a sign-in failed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "mixiLib/CMixi.h"
#include "mixiLib/MixiConstants.h"
#include "tests/mixiLib/MixiTestSupport.h"
#include "tests/support/FakeMixiServer.h"

namespace {

using mixitest::kEmail;
using mixitest::kPassword;
using mixitest::ClientFor;
using mixitest::DeadLoopbackPort;
using mixitest::Page;

// Only this test sees the real host and port: ClientFor aims every other client at the loopback
// site through SetServer, so nothing else here depends on these values.
TEST(MixiConstantsTest, SiteIsMixiOnPortEighty) {
  EXPECT_EQ(MixiService().hostName, L"mixi.jp");
  EXPECT_EQ(MixiService().port, 80);
}

// Letters, digits and "-._~" pass through. Every other byte becomes % plus two upper-case hex
// digits, so a space gives "%20" rather than "+" and "%" gives "%25". Each of the three UTF-8
// bytes of あ is escaped on its own, and empty input gives empty output.
TEST(PercentEncodeTest, KeepsOnlyUnreservedCharacters) {
  EXPECT_EQ(PercentEncode("AZaz09-._~"), "AZaz09-._~");
  EXPECT_EQ(PercentEncode("a&b=c+d%e f"), "a%26b%3Dc%2Bd%25e%20f");
  EXPECT_EQ(PercentEncode("user@example.com"), "user%40example.com");
  EXPECT_EQ(PercentEncode("あ"), "%E3%81%82");
  EXPECT_EQ(PercentEncode(""), "");
}

// Whatever the password holds, the site receives it as typed and signs in.
class LoginPasswordTest : public ::testing::TestWithParam<const char*> {};

// The site signs in only for the exact pair given to SetCredentials, so a success shows the
// password came through encoding intact. The single request shows Login made no extra round trip,
// and the expected body fixes the field order as email, password, next_url, sticky.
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

// Each value holds a character the form syntax treats specially, or text outside ASCII.
// "&password=x" cannot add a field because its "&" and "=" are escaped, and the empty password
// leaves "password=&next_url".
INSTANTIATE_TEST_SUITE_P(Passwords, LoginPasswordTest,
                         ::testing::Values("plain", "a&b", "a=b", "a+b", "100%", "with space", "&password=x",
                                           "パスワード", ""));

// A refused sign-in leaves the client usable. The second Login sends the same LoginData bytes, and
// equal remote ports show the site saw both requests on one connection.
TEST(LoginTest, SecondAttemptResendsTheSameBodyOnTheSameConnection) {
  FakeMixiServer site;
  site.SetCredentials(kEmail, "other");
  auto mixi = ClientFor(site);
  EXPECT_FALSE(mixi->Login());
  EXPECT_EQ(mixi->LastSignIn().reason, FailureReason::SignInRefused);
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
  FailureReason reason;  // None: signs in
};

class LoginMarkerTest : public ::testing::TestWithParam<MarkerCase> {};

// SetRawPage replaces the site's own answer, so the verdict rests on the page text alone.
TEST_P(LoginMarkerTest, OnlyTheExactMarkerSignsIn) {
  FakeMixiServer site;
  site.SetCredentials(kEmail, kPassword);
  site.SetRawPage(FakeMixiServer::kLoginTarget, GetParam().page);
  auto mixi = ClientFor(site);
  const bool signsIn = GetParam().reason == FailureReason::None;
  EXPECT_EQ(mixi->Login(), signsIn);
  EXPECT_EQ(mixi->LoggedIn(), signsIn);
  EXPECT_EQ(mixi->LastSignIn().reason, GetParam().reason) << FailureReasonText(mixi->LastSignIn());
}

// Each near miss below changes the marker in one place: a lower-case escape, an upper-case META
// tag, or a target ending in .pm. Each gives SignInUnexpected, so the client looks for the marker
// exactly and case sensitively.
const std::string kMarker = FakeMixiServer::kRefreshMarker;

// MarkerInsideALargerPage puts the marker after 5000 bytes inside a three-line page, so the search
// covers the whole answer. A form whose action names login.pl means refused. That holds with an
// absolute URL, single quotes, a query or upper-case FORM, and also when part of the marker's text
// comes before it.
INSTANTIATE_TEST_SUITE_P(
    Pages, LoginMarkerTest,
    ::testing::Values(
        MarkerCase{"MarkerAlone", kMarker, FailureReason::None},
        MarkerCase{"MarkerInsideALargerPage",
                   Page({"<html><head><title>mixi</title>", "<p>" + std::string(5000, 'z') + kMarker + "</p>",
                         "</head></html>"}),
                   FailureReason::None},
        MarkerCase{"LowerCaseEscape", "<meta http-equiv=\"refresh\" content=\"0;url=/check.pl?n=%2fhome.pl\">",
                   FailureReason::SignInUnexpected},
        MarkerCase{"UpperCaseTag", "<META http-equiv=\"refresh\" content=\"0;url=/check.pl?n=%2Fhome.pl\">",
                   FailureReason::SignInUnexpected},
        MarkerCase{"OtherTarget", "<meta http-equiv=\"refresh\" content=\"0;url=/check.pl?n=%2Fhome.pm\">",
                   FailureReason::SignInUnexpected},
        // The sign-in form, also when the answer holds the marker's words elsewhere.
        MarkerCase{"SignInPageAgain", Page({"<form action=\"/login.pl\">", "</form>"}), FailureReason::SignInRefused},
        MarkerCase{"SignInFormWithAbsoluteAction",
                   Page({"<p>check.pl?n=%2Fhome.pl</p>", "<FORM method=post action='http://mixi.jp/login.pl?x=1'>",
                         "</FORM>"}),
                   FailureReason::SignInRefused}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Why a sign-in failed, as the web client tells it: no answer, the form
// again (the account refused), or any other answer.
struct SignInFailureCase {
  const char* name;
  // Runs after the client is built and before Login, to change what the site answers or to aim the
  // client elsewhere.
  void (*arrange)(FakeMixiServer& site, CMixi& mixi);
  FailureReason reason;
  ::testing::Matcher<std::string> detail;
};

class SignInFailureTest : public ::testing::TestWithParam<SignInFailureCase> {};

// detail stays empty when the client read a page it could not accept. Otherwise it names the
// status, the empty answer or the transport's error.
TEST_P(SignInFailureTest, TheReasonSaysWhy) {
  FakeMixiServer site;
  site.SetCredentials(kEmail, kPassword);
  auto mixi = ClientFor(site);
  GetParam().arrange(site, *mixi);
  EXPECT_FALSE(mixi->Login());
  EXPECT_FALSE(mixi->LoggedIn());
  EXPECT_EQ(mixi->LastSignIn().reason, GetParam().reason) << FailureReasonText(mixi->LastSignIn());
  EXPECT_THAT(mixi->LastSignIn().detail, GetParam().detail);
}

using ::testing::AllOf;
using ::testing::Eq;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// A 500 status and an empty answer are SignInUnexpected, not SiteUnreachable, because something
// answered. Only a refused connection gives SiteUnreachable.
INSTANTIATE_TEST_SUITE_P(
    Answers, SignInFailureTest,
    ::testing::Values(
        SignInFailureCase{"WrongPassword",
                          [](FakeMixiServer& site, CMixi&) { site.SetCredentials(kEmail, "not the client's"); },
                          FailureReason::SignInRefused, Eq("")},
        SignInFailureCase{"PageWithoutTheMarker",
                          [](FakeMixiServer& site, CMixi&) {
                            site.SetRawPage(FakeMixiServer::kLoginTarget,
                                            Page({"<html><body>", "<p>ただいまメンテナンス中です</p>",
                                                  "</body></html>"}));
                          },
                          FailureReason::SignInUnexpected, Eq("")},
        SignInFailureCase{"ErrorStatus",
                          [](FakeMixiServer& site, CMixi&) {
                            site.SetFault(FakeMixiServer::kLoginTarget, FakeMixiServer::Fault::Status500);
                          },
                          FailureReason::SignInUnexpected, Eq("HTTP status 500")},
        SignInFailureCase{"EmptyAnswer",
                          [](FakeMixiServer& site, CMixi&) {
                            site.SetFault(FakeMixiServer::kLoginTarget, FakeMixiServer::Fault::Empty);
                          },
                          FailureReason::SignInUnexpected, Eq("empty response")},
        // The host the client talks to, then curl's own words, which name the port.
        SignInFailureCase{"NothingListening",
                          [](FakeMixiServer&, CMixi& mixi) { mixi.SetServer(L"127.0.0.1", DeadLoopbackPort()); },
                          FailureReason::SiteUnreachable, AllOf(StartsWith("127.0.0.1: "), HasSubstr("port"))}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// A sign-in cut off by a shorter time limit is a site that cannot be reached.
TEST(LoginTest, ASilentSiteIsUnreachable) {
  FakeMixiServer site;
  site.SetCredentials(kEmail, kPassword);
  site.SetFault(FakeMixiServer::kLoginTarget, FakeMixiServer::Fault::Silent);
  auto mixi = ClientFor(site);
  CHttpInet::Timeouts quick;
  // Only the total limit is shortened, to 300 ms, so Login gives up on the silent site after about
  // that long.
  quick.totalMs = 300;
  mixi->SetTimeouts(quick);
  EXPECT_FALSE(mixi->Login());
  // Releases the held connection only after Login has returned; the checks below read the result
  // the client already stored.
  site.ReleaseSilent();
  // A time limit hit during sign-in counts as SiteUnreachable, whereas PageFetchTest expects
  // TimedOut when the same silence hits a page fetch.
  EXPECT_EQ(mixi->LastSignIn().reason, FailureReason::SiteUnreachable) << FailureReasonText(mixi->LastSignIn());
  EXPECT_THAT(mixi->LastSignIn().detail, StartsWith("127.0.0.1: "));
}

}  // namespace
