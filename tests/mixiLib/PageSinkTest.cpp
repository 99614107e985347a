// What the web client hands over for keeping: every page response as it
// came (status line, headers, body), never the sign-in exchange.
#include <gtest/gtest.h>

#include "mixiLib/CMixi.h"
#include "tests/mixiLib/MixiTestSupport.h"
#include "tests/support/FakeMixiServer.h"

namespace {

using mixitest::IdFor;
using mixitest::kEmail;
using mixitest::kPassword;
using mixitest::SimpleMessage;
using mixitest::WideId;
using Box = FakeMixiServer::Box;
using Fault = FakeMixiServer::Fault;

// Keeps each response the sink receives in strings it owns, so the checks can run after the fetch
// has returned.
struct Handed {
  std::string url;
  std::string head;
  std::string body;
  bool cut = false;
};

class PageSinkTest : public ::testing::Test {
 protected:
  // The site accepts kEmail and kPassword and holds one inbox message. The sink is set before any
  // request, so `handed` lists the responses in the order they arrived.
  void SetUp() override {
    site.SetCredentials(kEmail, kPassword);
    site.AddMessage(Box::Inbox, SimpleMessage(1));
    mixi = mixitest::ClientFor(site);
    mixi->SetPageSink([this](const ReceivedResponse& response) {
      handed.push_back(Handed{std::string(response.url), std::string(response.head), std::string(response.body),
                              response.cut});
    });
  }

  std::string Url(const std::string& target) const {
    return "http://127.0.0.1:" + std::to_string(site.port()) + target;
  }

  // The record is thrown away. Only the result and what reaches the sink matter here.
  PageResult FetchMessage1() {
    CMixiMessage record;
    return mixi->FetchMessage(WideId(1), record, InboxPageParams());
  }

  FakeMixiServer site;
  std::unique_ptr<CMixi> mixi;
  std::vector<Handed> handed;
};

TEST_F(PageSinkTest, ListAndMessagePagesAreHandedOverAsReceivedButNotTheSignIn) {
  // An EUC-JP heading followed by a 0xFF byte that is not valid EUC-JP. The body must still reach
  // the sink byte for byte.
  const std::string raw = FakeMixiServer::ToEucJp("<h3>件名</h3>\n") + "\xFF not EUC-JP\r\n";
  site.SetRawPage(FakeMixiServer::MessageTarget(Box::Inbox, IdFor(2)), raw);
  IdTextList ids;
  bool more = false;
  ASSERT_TRUE(mixi->FetchMessageList(ids, more, nullptr, InboxListParams()).ok());
  ASSERT_TRUE(FetchMessage1().ok());
  CMixiMessage record;
  // The result for message 2 goes unchecked. Only its page has to reach the sink.
  mixi->FetchMessage(WideId(2), record, InboxPageParams());

  // Three entries: the list page, message 1 and message 2. The sign-in that the first request sets
  // off adds none.
  ASSERT_EQ(handed.size(), 3u);
  EXPECT_EQ(handed[0].url, Url(FakeMixiServer::ListTarget(Box::Inbox, 1)));
  EXPECT_EQ(handed[1].url, Url(FakeMixiServer::MessageTarget(Box::Inbox, IdFor(1))));
  EXPECT_EQ(handed[2].url, Url(FakeMixiServer::MessageTarget(Box::Inbox, IdFor(2))));
  EXPECT_EQ(handed[2].body, raw);  // bytes untouched, undecodable ones too
  for (const Handed& page : handed) {
    EXPECT_TRUE(page.head.starts_with("HTTP/1.1 200 OK\r\n")) << page.head;
    EXPECT_TRUE(page.head.ends_with("\r\n"));
    // The head is the status line plus headers, each ending in CRLF, without the blank line that
    // separates the body.
    EXPECT_EQ(page.head.find("\r\n\r\n"), std::string::npos);  // no blank line, no body
    // The Content-Length in the head has to equal the stored body's size, which shows the body is
    // whole.
    EXPECT_NE(page.head.find("Content-Length: " + std::to_string(page.body.size()) + "\r\n"), std::string::npos);
    EXPECT_FALSE(page.cut);
    EXPECT_EQ(page.url.find("login"), std::string::npos);
    EXPECT_EQ(page.body.find(FakeMixiServer::kRefreshMarker), std::string::npos);
  }
}

// After ExpireSessions, the request for message 1 gets the sign-in form. The client then signs in
// again and repeats the request. The sink gets the form page and the repeat, both under the
// message's address, but not the sign-in exchange between them.
TEST_F(PageSinkTest, LapsedSessionHandsOverTheFormPageAndTheRepeatButNotTheNewSignIn) {
  ASSERT_TRUE(mixi->Login());
  site.ExpireSessions();
  ASSERT_TRUE(FetchMessage1().ok());
  const std::string url = Url(FakeMixiServer::MessageTarget(Box::Inbox, IdFor(1)));
  ASSERT_EQ(handed.size(), 2u);
  EXPECT_EQ(handed[0].url, url);
  EXPECT_NE(handed[0].body.find("login.pl"), std::string::npos);  // the form the page request got
  EXPECT_EQ(handed[1].url, url);
  EXPECT_NE(handed[1].body.find("message_body"), std::string::npos);
  // The password appears in no body that was handed over.
  for (const Handed& page : handed) EXPECT_EQ(page.body.find(kPassword), std::string::npos);
}

TEST_F(PageSinkTest, ChunkedBodyIsHandedOverWhole) {
  const std::string target = FakeMixiServer::MessageTarget(Box::Inbox, IdFor(1));
  ASSERT_TRUE(FetchMessage1().ok());
  // The fault is set only after a plain fetch, so there is a body to compare the chunked one with.
  site.SetFault(target, Fault::ChunkedWithCookie, 1);
  ASSERT_TRUE(FetchMessage1().ok());
  ASSERT_EQ(handed.size(), 2u);
  // After chunked decoding the body matches the plain one, while the head keeps Transfer-Encoding
  // and Set-Cookie as they were received.
  EXPECT_EQ(handed[1].body, handed[0].body);
  EXPECT_NE(handed[1].head.find("Transfer-Encoding: chunked\r\n"), std::string::npos);
  EXPECT_NE(handed[1].head.find("Set-Cookie: tracker=seen"), std::string::npos);  // the keeper drops it
}

// `status` is the prefix the handed head must start with. `cut` says whether the sink should see
// the body marked as cut off.
struct FaultCase {
  const char* name;
  Fault fault;
  const char* status;
  bool cut;
};

class PageSinkFaultTest : public PageSinkTest, public ::testing::WithParamInterface<FaultCase> {};

// A fetch that fails still hands its response to the sink, exactly once. A cut body is exactly
// CHttpInet::kResponseBufferSize bytes long.
TEST_P(PageSinkFaultTest, UnusablePagesAreHandedOverToo) {
  site.SetFault(FakeMixiServer::MessageTarget(Box::Inbox, IdFor(1)), GetParam().fault, 1);
  EXPECT_FALSE(FetchMessage1().ok());
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_TRUE(handed[0].head.starts_with(GetParam().status)) << handed[0].head;
  EXPECT_EQ(handed[0].cut, GetParam().cut);
  if (GetParam().cut) {
    EXPECT_EQ(handed[0].body.size(), CHttpInet::kResponseBufferSize);
  }
}

// The last argument names each instance after its case, for example
// PageSinkFaultTest.UnusablePagesAreHandedOverToo/CutAtTheBuffer.
INSTANTIATE_TEST_SUITE_P(Faults, PageSinkFaultTest,
                         ::testing::Values(FaultCase{"ServerError", Fault::Status500, "HTTP/1.1 500", false},
                                           FaultCase{"Empty", Fault::Empty, "HTTP/1.1 200", false},
                                           FaultCase{"CutAtTheBuffer", Fault::Huge, "HTTP/1.1 200", true}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// When the connection closes in the middle of a response, no response is complete, so the sink is
// never called.
TEST_F(PageSinkTest, TransferThatFailsHandsOverNothing) {
  site.SetFault(FakeMixiServer::MessageTarget(Box::Inbox, IdFor(1)), Fault::CloseMidResponse, 1);
  EXPECT_FALSE(FetchMessage1().ok());
  EXPECT_TRUE(handed.empty());
}

}  // namespace
