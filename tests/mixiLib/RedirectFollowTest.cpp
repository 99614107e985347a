// Redirects over plain HTTP: on the site's host (any port) they are followed
// with curl's method rules; to another host name they are not followed, and
// neither the sign-in form nor a cookie goes there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mixiLib/CHttpInet.h"
#include "mixiLib/CMixi.h"
#include "tests/mixiLib/MixiTestSupport.h"
#include "tests/support/FakeMixiServer.h"

namespace {

using mixitest::kEmail;
using mixitest::kPassword;
using mixitest::IdFor;
using mixitest::WideId;
using mixitest::NumberedMessages;
using mixitest::ClientFor;
using Box = FakeMixiServer::Box;
using Targets = std::vector<std::string>;

// The POST body. The server's record of the second request shows whether a redirect carried it
// along.
const std::string kForm = std::string("email=") + kEmail + "&password=" + kPassword;

// ---------------------------------------------------------------------------
// The same host.

struct MethodCase {
  const char* name;
  int status;
  // `status` is the redirect code the server answers with. `keepsBody` says whether the repeated
  // request still carries the form.
  const char* method;  // what the redirected request is
  bool keepsBody;
};

class RedirectMethodTest : public ::testing::TestWithParam<MethodCase> {};

// A POST to /post-here is redirected to /landing. CHttpInet follows the redirect itself, so
// Request returns the landing page's status of 200.
TEST_P(RedirectMethodTest, RedirectedPostIsRepeatedOrTurnedIntoAGet) {
  const MethodCase& c = GetParam();
  FakeMixiServer site;
  site.AddRedirect("/post-here", "/landing", c.status);
  CHttpInet http;
  http.SetAgent(L"Pavoke");
  http.SetServerName(L"127.0.0.1", static_cast<std::uint16_t>(site.port()));
  http.SetVerb(L"POST");
  http.SetObjectName(L"/post-here");
  http.SetOptional(kForm);
  ASSERT_TRUE(http.Request()) << http.LastTransferFailure().detail;
  EXPECT_EQ(http.ResponseStatus(), 200);
  EXPECT_FALSE(http.UsesHttps());

  const auto requests = site.Requests();
  // Exactly two requests reach the server: the original and the followed one.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].body, kForm);
  EXPECT_EQ(requests[1].target, "/landing");
  EXPECT_EQ(requests[1].method, c.method);
  // 301, 302 and 303 turn the request into a GET without a body. 307 and 308 repeat the POST with
  // the same form.
  EXPECT_EQ(requests[1].body, c.keepsBody ? kForm : "");
}

INSTANTIATE_TEST_SUITE_P(Statuses, RedirectMethodTest,
                         ::testing::Values(MethodCase{"MovedPermanently301", 301, "GET", false},
                                           MethodCase{"Found302", 302, "GET", false},
                                           MethodCase{"SeeOther303", 303, "GET", false},
                                           MethodCase{"Temporary307", 307, "POST", true},
                                           MethodCase{"Permanent308", 308, "POST", true}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(RedirectFollowTest, AnotherPortOnTheSameHostIsTheSameSite) {
  FakeMixiServer site;
  FakeMixiServer otherPort;
  const std::string list = FakeMixiServer::ListTarget(Box::Inbox, 1);
  site.AddRedirect("/moved", "http://127.0.0.1:" + std::to_string(otherPort.port()) + list);
  CHttpInet http;
  http.SetAgent(L"Pavoke");
  http.SetServerName(L"127.0.0.1", static_cast<std::uint16_t>(site.port()));
  http.SetVerb(L"GET");
  http.SetObjectName(L"/moved");
  ASSERT_TRUE(http.Request()) << http.LastTransferFailure().detail;
  EXPECT_EQ(site.Targets(), (Targets{"/moved"}));
  EXPECT_EQ(otherPort.Targets(), (Targets{list}));
  EXPECT_EQ(http.ResponseStatus(), 200);
}

// ---------------------------------------------------------------------------
// Another host name: the client talks to 127.0.0.1, the redirect names
// localhost (the same machine, but not the host the user signed in to).

enum class Step { SignIn, ListPage, MessagePage };

// `step` is the request whose target redirects away. `reason` is what the client should report for
// it.
struct OtherHostCase {
  const char* name;
  Step step;
  FailureReason reason;
};

class OtherHostRedirectTest : public ::testing::TestWithParam<OtherHostCase> {
 protected:
  // Both servers accept the same credentials and hold the same three messages. So only the
  // client's refusal keeps the other server from answering.
  void SetUp() override {
    site.SetCredentials(kEmail, kPassword);
    site.SetMessages(Box::Inbox, NumberedMessages(3));
    other.SetCredentials(kEmail, kPassword);
    other.SetMessages(Box::Inbox, NumberedMessages(3));
    mixi = ClientFor(site);
    mixi->SetTimeouts({5000, 5});
  }

  // Makes `target` on the site redirect to the same target on the other server.
  void RedirectAway(const std::string& target) {
    site.AddRedirect(target, "http://localhost:" + std::to_string(other.port()) + target);
  }

  FakeMixiServer site;
  FakeMixiServer other;
  std::unique_ptr<CMixi> mixi;
};

TEST_P(OtherHostRedirectTest, RedirectToAnotherHostIsNotFollowed) {
  const OtherHostCase& c = GetParam();
  const std::string list = FakeMixiServer::ListTarget(Box::Inbox, 1);
  const std::string message = FakeMixiServer::MessageTarget(Box::Inbox, IdFor(1));
  const std::string target = c.step == Step::SignIn     ? FakeMixiServer::kLoginTarget
                             : c.step == Step::ListPage ? list
                                                        : message;
  // For page steps the client signs in first, so the redirect meets the page request and not the
  // sign-in.
  if (c.step != Step::SignIn) {
    ASSERT_TRUE(mixi->Login());
  }
  RedirectAway(target);

  PageResult result;
  IdTextList ids;
  bool more = true;
  CMixiMessage record;
  switch (c.step) {
    case Step::SignIn:
      // A refused redirect during sign-in makes Login() return false. The reason is read back
      // through LastSignIn.
      EXPECT_FALSE(mixi->Login());
      result = mixi->LastSignIn();
      break;
    case Step::ListPage:
      result = mixi->FetchMessageList(ids, more, nullptr, InboxListParams());
      break;
    case Step::MessagePage:
      result = mixi->FetchMessage(WideId(1), record, InboxPageParams());
      break;
  }
  // Sign-in reports SignInUnexpected and page requests report TransferFailed. Every step names the
  // refused host in the detail.
  EXPECT_EQ(result.reason, c.reason);
  EXPECT_EQ(result.detail, "redirect to another host: localhost");
  EXPECT_TRUE(ids.empty());
  // Nothing was parsed: the list stays empty and userId stays 0.
  EXPECT_EQ(record.userId, 0);
  // Neither the form nor the session cookie went to the other host.
  EXPECT_TRUE(other.Requests().empty());
  // The site saw the target once, so the refused redirect was not retried.
  EXPECT_EQ(site.CountRequests(target), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, OtherHostRedirectTest,
    ::testing::Values(OtherHostCase{"SignIn", Step::SignIn, FailureReason::SignInUnexpected},
                      OtherHostCase{"ListPage", Step::ListPage, FailureReason::TransferFailed},
                      OtherHostCase{"MessagePage", Step::MessagePage, FailureReason::TransferFailed}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// FetchMessage signs in on its own before the first page. Once that page's redirect is refused,
// the list request still goes to the site under the same session.
TEST(RedirectFollowTest, RefusedRedirectLeavesTheSessionForTheNextPage) {
  FakeMixiServer site;
  FakeMixiServer other;
  site.SetCredentials(kEmail, kPassword);
  site.SetMessages(Box::Inbox, NumberedMessages(3));
  const std::string message = FakeMixiServer::MessageTarget(Box::Inbox, IdFor(1));
  site.AddRedirect(message, "http://localhost:" + std::to_string(other.port()) + message);
  auto mixi = ClientFor(site);
  CMixiMessage record;
  EXPECT_EQ(mixi->FetchMessage(WideId(1), record, InboxPageParams()).reason, FailureReason::TransferFailed);
  // The next page goes to the site as before, signed in, without a new sign-in.
  IdTextList ids;
  bool more = false;
  ASSERT_TRUE(mixi->FetchMessageList(ids, more, nullptr, InboxListParams()).ok());
  EXPECT_EQ(ids.size(), 3u);
  // Exactly one "/login.pl" appears in the site's log, which shows no new sign-in came between the
  // refused page and the list.
  EXPECT_EQ(site.Targets(), (Targets{"/login.pl", message, FakeMixiServer::ListTarget(Box::Inbox, 1)}));
  EXPECT_TRUE(other.Requests().empty());
}

}  // namespace
