// The move to https: the site (plain HTTP on one loopback port, TLS on
// another, one host name "localhost") redirects the sign-in to https. The
// client follows, posts the form again over TLS, and asks for every later
// page there; a server it cannot verify gets nothing, and the form never
// goes over plain HTTP again.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "mixiLib/CMixi.h"
#include "tests/mixiLib/MixiTestSupport.h"
#include "tests/support/FakeMixiServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCertificateAuthority.h"

namespace {

using mixitest::kEmail;
using mixitest::kPassword;
using mixitest::IdFor;
using mixitest::WideId;
using mixitest::NumberedMessages;
using mixitest::Page;
using Box = FakeMixiServer::Box;
using Listener = FakeMixiServer::Listener;
using Targets = std::vector<std::string>;

const std::string kList1 = FakeMixiServer::ListTarget(Box::Inbox, 1);
const std::string kMessage1 = FakeMixiServer::MessageTarget(Box::Inbox, IdFor(1));

// The certificate authorities of this test program, made once: one the
// client trusts and one it has never heard of.
struct Authorities {
  TempDir folder;
  TestCertificateAuthority trusted{folder.path()};
  TestCertificateAuthority unknown{folder.path()};
  TestCertificateAuthority::ServerFiles localhost = trusted.IssueServerCertificate("localhost");
};

Authorities& Cas() {
  static Authorities authorities;
  return authorities;
}

class HttpsUpgradeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    site.SetCredentials(kEmail, kPassword);
    site.SetMessages(Box::Inbox, NumberedMessages(3));
    mixi = std::make_unique<CMixi>(kEmail, kPassword, L"Pavoke");
    mixi->SetServer(L"localhost", static_cast<std::uint16_t>(site.port()));
    mixi->SetCaFile(Cas().trusted.certFile());
    mixi->SetTimeouts({5000, 5});
  }

  // Serves the site over TLS too, with `files`, and sends the sign-in there.
  void MoveSignInToHttps(const TestCertificateAuthority::ServerFiles& files) {
    site.ListenTls(files.certFile, files.keyFile);
    site.AddRedirect(FakeMixiServer::kLoginTarget, HttpsUrl(FakeMixiServer::kLoginTarget));
  }

  std::string HttpsUrl(const std::string& target) const {
    return "https://localhost:" + std::to_string(site.tlsPort()) + target;
  }

  std::vector<FakeMixiServer::LoggedRequest> TlsRequests() const {
    std::vector<FakeMixiServer::LoggedRequest> tls;
    for (auto& request : site.Requests()) {
      if (request.tls) tls.push_back(request);
    }
    return tls;
  }

  PageResult FetchList() { return mixi->FetchMessageList(ids, more, nullptr, InboxListParams()); }

  FakeMixiServer site;
  std::unique_ptr<CMixi> mixi;
  IdTextList ids;
  bool more = false;
};

TEST_F(HttpsUpgradeTest, SignInMovesToHttpsAndThePagesFollow) {
  MoveSignInToHttps(Cas().localhost);
  ASSERT_TRUE(mixi->Login()) << FailureReasonText(mixi->LastSignIn());
  ASSERT_TRUE(FetchList().ok());
  EXPECT_EQ(ids.size(), 3u);
  CMixiMessage record;
  const PageResult message = mixi->FetchMessage(WideId(1), record, InboxPageParams());
  ASSERT_TRUE(message.ok()) << FailureReasonText(message);
  EXPECT_EQ(record.userId, 1001);

  // Plain HTTP saw the first post only; the form went again, as a POST, over TLS.
  EXPECT_EQ(site.Targets(Listener::Http), (Targets{"/login.pl"}));
  EXPECT_EQ(site.Targets(Listener::Tls), (Targets{"/login.pl", kList1, kMessage1}));
  const auto tls = TlsRequests();
  ASSERT_EQ(tls.size(), 3u);
  EXPECT_EQ(tls[0].method, "POST");
  EXPECT_EQ(tls[0].body, mixi->LoginData());
  EXPECT_TRUE(tls[1].hadSession);
  EXPECT_TRUE(tls[2].hadSession);
}

TEST_F(HttpsUpgradeTest, NewSignInOfTheSameRunGoesStraightToHttps) {
  MoveSignInToHttps(Cas().localhost);
  ASSERT_TRUE(mixi->Login());
  site.ExpireSessions();
  ASSERT_TRUE(FetchList().ok());
  EXPECT_EQ(ids.size(), 3u);
  EXPECT_EQ(site.Targets(Listener::Http), (Targets{"/login.pl"}));
  EXPECT_EQ(site.Targets(Listener::Tls), (Targets{"/login.pl", kList1, "/login.pl", kList1}));
}

// The sign-in answered with a redirect to another page on https: that page
// is asked for with a GET, as any redirected form; the form goes nowhere but
// the sign-in address.
TEST_F(HttpsUpgradeTest, ASignInRedirectedToAnotherHttpsPageDoesNotCarryTheForm) {
  site.ListenTls(Cas().localhost.certFile, Cas().localhost.keyFile);
  site.AddRedirect(FakeMixiServer::kLoginTarget, HttpsUrl("/home.pl"));
  mixi->Login();
  const auto tls = TlsRequests();
  ASSERT_EQ(tls.size(), 1u);
  EXPECT_EQ(tls[0].target, "/home.pl");
  EXPECT_EQ(tls[0].method, "GET");
  EXPECT_TRUE(tls[0].body.empty());
}

// ---------------------------------------------------------------------------
// A server that cannot be verified.

enum class Untrusted { WrongName, UnknownIssuer };

struct UntrustedCase {
  const char* name;
  Untrusted kind;
};

class UnverifiedServerTest : public HttpsUpgradeTest, public ::testing::WithParamInterface<UntrustedCase> {};

TEST_P(UnverifiedServerTest, GetsNoRequestAndTheFormStaysOffPlainHttp) {
  MoveSignInToHttps(GetParam().kind == Untrusted::WrongName ? Cas().trusted.IssueServerCertificate("wrong.example")
                                                            : Cas().unknown.IssueServerCertificate("localhost"));
  EXPECT_FALSE(mixi->Login());
  EXPECT_EQ(mixi->LastSignIn().reason, FailureReason::SiteUnreachable);
  // curl's words name the certificate problem.
  EXPECT_NE(mixi->LastSignIn().detail.find("certificate"), std::string::npos) << mixi->LastSignIn().detail;
  EXPECT_FALSE(mixi->LoggedIn());

  // The site asked for https: a second attempt does not post over plain HTTP.
  EXPECT_FALSE(mixi->Login());
  EXPECT_EQ(site.Targets(Listener::Http), (Targets{"/login.pl"}));
  EXPECT_TRUE(TlsRequests().empty());
}

INSTANTIATE_TEST_SUITE_P(Certificates, UnverifiedServerTest,
                         ::testing::Values(UntrustedCase{"WrongName", Untrusted::WrongName},
                                           UntrustedCase{"UnknownIssuer", Untrusted::UnknownIssuer}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// ---------------------------------------------------------------------------
// Page redirects on the site's host after the move.

struct MovedPageCase {
  const char* name;
  // Where the TLS listener sends list page 1, given the two ports.
  std::string (*location)(int httpPort, int tlsPort);
};

const std::string kMovedList = kList1 + "&moved=1";

class MovedPageTest : public HttpsUpgradeTest, public ::testing::WithParamInterface<MovedPageCase> {};

TEST_P(MovedPageTest, PageRedirectOnTheSiteStaysOnHttps) {
  MoveSignInToHttps(Cas().localhost);
  ASSERT_TRUE(mixi->Login());
  site.AddRedirect(kList1, GetParam().location(site.port(), site.tlsPort()), 302, Listener::Tls);
  const PageResult result = FetchList();
  ASSERT_TRUE(result.ok()) << FailureReasonText(result);
  EXPECT_EQ(ids.size(), 3u);
  EXPECT_EQ(site.Targets(Listener::Tls), (Targets{"/login.pl", kList1, kMovedList}));
  EXPECT_EQ(site.Targets(Listener::Http), (Targets{"/login.pl"}));
}

INSTANTIATE_TEST_SUITE_P(
    Locations, MovedPageTest,
    ::testing::Values(
        MovedPageCase{"Relative", [](int, int) { return kMovedList; }},
        MovedPageCase{"HttpsOnTheSameHost",
                      [](int, int tls) { return "https://localhost:" + std::to_string(tls) + kMovedList; }},
        // The site's plain address: asked over https all the same, so the
        // session cookie stays off plain HTTP.
        MovedPageCase{"PlainHttpOnTheSameHost",
                      [](int http, int) { return "http://localhost:" + std::to_string(http) + kMovedList; }}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
