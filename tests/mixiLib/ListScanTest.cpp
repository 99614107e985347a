// The list scan (GetMessageList, GetNewMessageList) against the loopback site.
#include <gtest/gtest.h>

#include "mixiLib/CMixi.h"
#include "tests/mixiLib/MixiTestSupport.h"
#include "tests/support/FakeMixiServer.h"

namespace {

using mixitest::kEmail;
using mixitest::kPassword;
using mixitest::IdFor;
using mixitest::WideId;
using mixitest::SimpleMessage;
using mixitest::NumberedMessages;
using mixitest::ClientFor;
using mixitest::Page;
using mixitest::SignInFormPage;
using Box = FakeMixiServer::Box;

// A message link as the list pages write it.
std::string Link(const std::string& id, const std::string& box = "inbox", const std::string& href = "href") {
  // Every link says page=1; the id, box and attribute spelling vary so that the cases can test
  // case-insensitive href and filtering by box.
  return "<a " + href + "=\"view_message.pl?id=" + id + "&box=" + box + "&page=1\">title</a>";
}

// With a page size of 20, 25 messages span two pages (20 + 5) and 45 span three (20 + 20 + 5); the
// client is made from ClientFor(site) after the credentials are set.
class ListScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    site.SetCredentials(kEmail, kPassword);
    site.SetPageSize(20);
    mixi = ClientFor(site);
  }

  // A raw list page for `target` from lines (UTF-8).
  void RawList(const std::string& target, const std::vector<std::string>& lines) {
    // Replaces whatever the site would generate for target with these lines, so a case controls
    // every byte that the scan sees.
    site.SetRawPage(target, Page(lines));
  }

  FakeMixiServer site;
  std::unique_ptr<CMixi> mixi;
  IdTextList ids;
  bool more = false;
};

// Messages are listed newest first, so page 1 holds ids 25 down to 6; m_nPage becomes 2 because
// the page carries a next link.
TEST_F(ListScanTest, FirstPageOfTwentyLinksAndANextLink) {
  site.SetMessages(Box::Inbox, NumberedMessages(25));
  ASSERT_TRUE(mixi->GetMessageList(ids, more, InboxListParams()));
  EXPECT_TRUE(more);
  EXPECT_EQ(mixi->m_nPage, 2);
  ASSERT_EQ(ids.size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(ids[static_cast<size_t>(i)], WideId(25 - i)) << i;
  // Signed in by itself first, then read page 1 of the inbox.
  EXPECT_EQ(site.Targets(), (std::vector<std::string>{"/login.pl", FakeMixiServer::ListTarget(Box::Inbox, 1)}));
}

// Each successful call adds one page; the third call reads the 5 remaining ids and clears more,
// which ends the loop after 3 pages. Outbox parameters never touch the inbox list.
TEST_F(ListScanTest, WalkToTheLastPageCollectsEveryIdInOrder) {
  site.SetMessages(Box::Outbox, NumberedMessages(45));
  more = true;
  int pages = 0;
  while (more && mixi->GetMessageList(ids, more, OutboxListParams())) ++pages;
  EXPECT_EQ(pages, 3);
  EXPECT_FALSE(more);
  ASSERT_EQ(ids.size(), 45u);
  EXPECT_EQ(ids.front(), WideId(45));
  EXPECT_EQ(ids.back(), WideId(1));
  EXPECT_EQ(site.CountRequests(FakeMixiServer::ListTarget(Box::Outbox, 3)), 1);
  EXPECT_EQ(site.CountRequests(FakeMixiServer::ListTarget(Box::Inbox, 1)), 0);
}

// Page 1 links to page 7 and page 7 links back to page 1, so the three calls read pages 1, 7 and
// 1; m_nPage follows the link's number rather than counting up.
TEST_F(ListScanTest, PageNumberComesFromTheNextLinkNotAnIncrement) {
  const std::string page1 = FakeMixiServer::ListTarget(Box::Inbox, 1);
  RawList(page1, {Link(IdFor(1)), "<a href=\"list_message.pl?page=7&box=inbox\">次を表示</a>"});
  RawList(FakeMixiServer::ListTarget(Box::Inbox, 7),
          {Link(IdFor(2)), "<a href=\"list_message.pl?page=1&box=inbox\">次を表示</a>"});
  ASSERT_TRUE(mixi->GetMessageList(ids, more, InboxListParams()));
  EXPECT_EQ(mixi->m_nPage, 7);
  ASSERT_TRUE(mixi->GetMessageList(ids, more, InboxListParams()));
  // A link back to a page already read makes the walk read it again, and the
  // same id is appended twice.
  EXPECT_TRUE(more);
  EXPECT_EQ(mixi->m_nPage, 1);
  ASSERT_TRUE(mixi->GetMessageList(ids, more, InboxListParams()));
  EXPECT_EQ(ids, (IdTextList{WideId(1), WideId(2), WideId(1)}));
  EXPECT_EQ(site.CountRequests(page1), 2);
}

// A single line placed between table tags on inbox page 1; ids and more are what one call should
// produce from it.
struct LineCase {
  const char* name;
  std::string line;
  IdTextList ids;
  bool more;
};

class ListLineTest : public ListScanTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(ListLineTest, LineYieldsExpectedIds) {
  RawList(FakeMixiServer::ListTarget(Box::Inbox, 1), {"<table>", GetParam().line, "</table>"});
  ASSERT_TRUE(mixi->GetMessageList(ids, more, InboxListParams()));
  EXPECT_EQ(ids, GetParam().ids);
  EXPECT_EQ(more, GetParam().more);
}

// 32 upper-case hex characters; the UpperCaseIdNotMatched case expects this id to yield nothing.
const std::string kUpper = "ABCDEF0123456789ABCDEF0123456789";

// Only the first message link on a line is taken, a next link for another box does not set more,
// and a trailing carriage return does not stop either pattern from matching.
INSTANTIATE_TEST_SUITE_P(
    Lines, ListLineTest,
    ::testing::Values(
        LineCase{"PlainLink", Link(IdFor(1)), {WideId(1)}, false},
        LineCase{"UpperCaseHref", Link(IdFor(1), "inbox", "HREF"), {WideId(1)}, false},
        LineCase{"MixedCaseHref", Link(IdFor(1), "inbox", "Href"), {WideId(1)}, false},
        LineCase{"UpperCaseIdNotMatched", Link(kUpper), {}, false},
        LineCase{"OtherBoxNotMatched", Link(IdFor(1), "outbox"), {}, false},
        LineCase{"TwoLinksOnALineGiveTheFirst", Link(IdFor(1)) + Link(IdFor(2)),
                 {WideId(1)}, false},
        LineCase{"CarriageReturnAtTheEnd", Link(IdFor(3)) + "\r", {WideId(3)}, false},
        LineCase{"NextLinkAndMessageLinkOnOneLine",
                 Link(IdFor(4)) + "<a href=\"list_message.pl?page=2&box=inbox\">次を表示</a>",
                 {WideId(4)}, true},
        LineCase{"NextLinkOfTheOtherBoxIgnored", "<a href=\"list_message.pl?page=2&box=outbox\">次を表示</a>", {},
                 false},
        LineCase{"NextLinkWithCarriageReturn", "<a href=\"list_message.pl?page=2&box=inbox\">次を表示</a>\r", {},
                 true}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Stop id 23 is the third link on page 1, so only 25 and 24 are returned, more is false, and page
// 2 is never requested.
TEST_F(ListScanTest, NewListStopsAtTheArchivedId) {
  site.SetMessages(Box::Inbox, NumberedMessages(25));  // 25, 24, 23, ... on page 1
  ASSERT_TRUE(mixi->GetNewMessageList(ids, more, WideId(23), InboxListParams()));
  EXPECT_EQ(ids, (IdTextList{WideId(25), WideId(24)}));
  EXPECT_FALSE(more);
  EXPECT_EQ(site.CountRequests(FakeMixiServer::ListTarget(Box::Inbox, 2)), 0);
}

// When the stop id is absent from the list, the result must equal what a separate client's
// full-list call gives: the same ids, the same more, and page 2 next.
TEST_F(ListScanTest, NewListWithAnIdNeverSeenReadsLikeTheFullList) {
  site.SetMessages(Box::Inbox, NumberedMessages(25));
  const std::wstring none(32, L'0');
  IdTextList full;
  bool fullMore = false;
  auto other = ClientFor(site);
  ASSERT_TRUE(mixi->GetNewMessageList(ids, more, none, InboxListParams()));
  ASSERT_TRUE(other->GetMessageList(full, fullMore, InboxListParams()));
  EXPECT_EQ(ids, full);
  EXPECT_EQ(more, fullMore);
  EXPECT_EQ(mixi->m_nPage, 2);
}

TEST_F(ListScanTest, NewMessagesAddedBetweenRunsAreListedFirst) {
  site.SetMessages(Box::Inbox, NumberedMessages(3));
  site.AddMessage(Box::Inbox, SimpleMessage(4));
  ASSERT_TRUE(mixi->GetNewMessageList(ids, more, WideId(3), InboxListParams()));
  EXPECT_EQ(ids, (IdTextList{WideId(4)}));
}

// The info is preset to 99 and to the opposite reachedStop, so each field must be written. Links
// are counted up to and including the stop: 25, 24, 23 give 3 on page 1, and 5, 4, 3 give 3 on
// page 2. A stop that lies on a later page counts the full 20.
TEST_F(ListScanTest, InfoTellsTheLinksReadAndWhetherTheStopWasMet) {
  site.SetMessages(Box::Inbox, NumberedMessages(25));  // 25 ... 6 on page 1, 5 ... 1 on page 2
  const std::wstring third = WideId(23), onPage2 = WideId(3), never(32, L'0');
  const struct {
    const char* name;
    int page;
    const std::wstring* stop;
    int links;
    bool reachedStop;
  } cases[] = {
      {"full page", 1, nullptr, 20, false},
      {"stop third", 1, &third, 3, true},
      {"stop on a later page", 1, &onPage2, 20, false},
      {"last page", 2, nullptr, 5, false},
      {"stop on the last page", 2, &onPage2, 3, true},
      {"past the last page", 3, &never, 0, false},
  };
  // Setting m_nPage directly chooses which list page the call reads.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    mixi->m_nPage = c.page;
    ListPageInfo info{99, !c.reachedStop};
    ASSERT_TRUE(mixi->FetchMessageList(ids, more, c.stop, InboxListParams(), &info).ok());
    EXPECT_EQ(info.messageLinks, c.links);
    EXPECT_EQ(info.reachedStop, c.reachedStop);
  }
}

// The preset of 20 and true must be cleared to 0 and false when a status-500 answer stops the
// scan, and the reason returned is HttpStatus.
TEST_F(ListScanTest, InfoOfAPageThatWasNotScannedIsEmpty) {
  site.SetMessages(Box::Inbox, NumberedMessages(25));
  site.SetFault(FakeMixiServer::ListTarget(Box::Inbox, 1), FakeMixiServer::Fault::Status500);
  ListPageInfo info{20, true};
  EXPECT_EQ(mixi->FetchMessageList(ids, more, nullptr, InboxListParams(), &info).reason, FailureReason::HttpStatus);
  EXPECT_EQ(info.messageLinks, 0);
  EXPECT_FALSE(info.reachedStop);
}

// The ids already present stay in front, and new ids are appended after them.
TEST_F(ListScanTest, ListAppendsToWhatTheCallerHas) {
  site.SetMessages(Box::Inbox, NumberedMessages(1));
  ids = {L"kept"};
  ASSERT_TRUE(mixi->GetMessageList(ids, more, InboxListParams()));
  EXPECT_EQ(ids, (IdTextList{L"kept", WideId(1)}));
}

// After the sessions expire, the list read leads to a second sign-in, and the same call still
// returns page 1's 20 ids with more set.
TEST_F(ListScanTest, LapsedSessionIsSignedInAgainAndTheWalkGoesOn) {
  site.SetMessages(Box::Inbox, NumberedMessages(30));
  ASSERT_TRUE(mixi->Login());
  site.ExpireSessions();
  more = true;
  ASSERT_TRUE(mixi->GetMessageList(ids, more, InboxListParams()));
  EXPECT_TRUE(more);
  EXPECT_EQ(ids.size(), 20u);
  EXPECT_EQ(site.CountRequests("/login.pl"), 2);
}

// Page 1 is still the sign-in form after the new sign-in, so the call returns true with no ids and
// more cleared; it signs in only twice rather than looping.
TEST_F(ListScanTest, SignInPageThatStaysAfterANewSignInEndsTheWalk) {
  site.SetMessages(Box::Inbox, NumberedMessages(30));
  site.SetRawPage(FakeMixiServer::ListTarget(Box::Inbox, 1), SignInFormPage());
  ASSERT_TRUE(mixi->Login());
  more = true;
  ASSERT_TRUE(mixi->GetMessageList(ids, more, InboxListParams()));
  EXPECT_FALSE(more);
  EXPECT_TRUE(ids.empty());
  EXPECT_EQ(site.CountRequests("/login.pl"), 2);
}

// The site rejects the client's password, so sign-in fails, only /login.pl is requested, and more
// keeps its true value.
TEST_F(ListScanTest, WithoutSignInNothingIsRequestedAndMoreIsLeftAlone) {
  site.SetCredentials(kEmail, "not the client's");
  more = true;
  EXPECT_FALSE(mixi->GetMessageList(ids, more, InboxListParams()));
  EXPECT_TRUE(more);
  EXPECT_EQ(site.Targets(), (std::vector<std::string>{"/login.pl"}));
}

// Each faulted read returns false, clears more, adds no ids and leaves m_nPage at 2, so a later
// call retries the same page; 30 messages leave 10 on page 2.
TEST_F(ListScanTest, FailedOrEmptyPageReturnsFalseAndKeepsThePage) {
  const struct {
    const char* name;
    FakeMixiServer::Fault fault;
  } cases[] = {{"closed", FakeMixiServer::Fault::CloseMidResponse}, {"empty", FakeMixiServer::Fault::Empty}};
  site.SetMessages(Box::Inbox, NumberedMessages(30));
  ASSERT_TRUE(mixi->Login());
  mixi->m_nPage = 2;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    site.SetFault(FakeMixiServer::ListTarget(Box::Inbox, 2), c.fault, 1);
    more = true;
    EXPECT_FALSE(mixi->GetMessageList(ids, more, InboxListParams()));
    EXPECT_FALSE(more);
    EXPECT_TRUE(ids.empty());
    EXPECT_EQ(mixi->m_nPage, 2);
  }
  // The page is read normally once the fault is gone.
  ASSERT_TRUE(mixi->GetMessageList(ids, more, InboxListParams()));
  EXPECT_EQ(ids.size(), 10u);
}

// Unlike a closed or empty answer, a status-500 page makes the call return true, but it yields no
// ids and clears more.
TEST_F(ListScanTest, ServerErrorPageIsReadButListsNothing) {
  site.SetMessages(Box::Inbox, NumberedMessages(30));
  site.SetFault(FakeMixiServer::ListTarget(Box::Inbox, 1), FakeMixiServer::Fault::Status500);
  more = true;
  EXPECT_TRUE(mixi->GetMessageList(ids, more, InboxListParams()));
  EXPECT_FALSE(more);
  EXPECT_TRUE(ids.empty());
}

}  // namespace
