// ResolveRedirect: which redirects of the site are followed, and where to.
#include "mixiLib/RedirectTarget.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Verdict = RedirectTarget::Verdict;

struct RedirectCase {
  const char* name;
  const char* location;
  // `httpsPort` is the https port the site was reached on, or 0 if it was not reached over https
  // yet. `host` is the host named in the address, or "" when the address cannot be read.
  std::uint16_t httpsPort;  // 0: the site was not reached over https yet
  Verdict verdict;
  const char* url;   // Follow: where to go
  bool https;        // Follow
  std::uint16_t port;  // Follow
  const char* host;  // the host named, for every readable address
};

class RedirectTargetTest : public ::testing::TestWithParam<RedirectCase> {};

// The site's host is "mixi.jp". It matches without regard to capitals (MIXI.JP is followed), yet
// `host` gives the name as written. Every verdict other than Follow leaves `url` empty.
TEST_P(RedirectTargetTest, OnlyTheSitesOwnHostIsFollowed) {
  const RedirectCase& c = GetParam();
  const RedirectTarget target = ResolveRedirect(c.location, "mixi.jp", c.httpsPort);
  EXPECT_EQ(target.verdict, c.verdict);
  EXPECT_EQ(target.host, c.host);
  if (c.verdict == Verdict::Follow) {
    EXPECT_EQ(target.url, c.url);
    EXPECT_EQ(target.https, c.https);
    EXPECT_EQ(target.port, c.port);
  } else {
    EXPECT_EQ(target.url, "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Locations, RedirectTargetTest,
    ::testing::Values(
        RedirectCase{"SameHostHttp", "http://mixi.jp/home.pl", 0, Verdict::Follow, "http://mixi.jp/home.pl", false,
                     80, "mixi.jp"},
        RedirectCase{"SameHostOtherPort", "http://mixi.jp:8080/home.pl?a=1", 0, Verdict::Follow,
                     "http://mixi.jp:8080/home.pl?a=1", false, 8080, "mixi.jp"},
        RedirectCase{"SameHostHttps", "https://mixi.jp/login.pl", 0, Verdict::Follow, "https://mixi.jp/login.pl",
                     true, 443, "mixi.jp"},
        RedirectCase{"HostNameInCapitals", "https://MIXI.JP:8443/login.pl", 0, Verdict::Follow,
                     "https://MIXI.JP:8443/login.pl", true, 8443, "MIXI.JP"},
        RedirectCase{"PlainHttpAfterHttpsStaysOnHttps", "http://mixi.jp/list_message.pl?page=2", 8443,
                     Verdict::Follow, "https://mixi.jp:8443/list_message.pl?page=2", true, 8443, "mixi.jp"},
        RedirectCase{"HttpsAfterHttpsTakesTheNamedPort", "https://mixi.jp/x.pl", 8443, Verdict::Follow,
                     "https://mixi.jp/x.pl", true, 443, "mixi.jp"},
        RedirectCase{"OtherHost", "http://evil.example/login.pl", 0, Verdict::OtherHost, "", false, 0,
                     "evil.example"},
        RedirectCase{"OtherHostOverHttps", "https://evil.example/login.pl", 8443, Verdict::OtherHost, "", false, 0,
                     "evil.example"},
        RedirectCase{"HostThatOnlyStartsWithTheSite", "http://mixi.jp.evil.example/", 0, Verdict::OtherHost, "",
                     false, 0, "mixi.jp.evil.example"},
        RedirectCase{"SubdomainIsAnotherHost", "http://www.mixi.jp/", 0, Verdict::OtherHost, "", false, 0,
                     "www.mixi.jp"},
        RedirectCase{"AddressIsAnotherHost", "http://127.0.0.1/", 0, Verdict::OtherHost, "", false, 0, "127.0.0.1"},
        RedirectCase{"OtherScheme", "ftp://mixi.jp/file", 0, Verdict::OtherScheme, "", false, 0, "mixi.jp"},
        RedirectCase{"NoAddress", "not an address", 0, Verdict::Unreadable, "", false, 0, ""}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
