// Full and quick runs under the progress dialog, end to end: what is stored,
// which pages are requested, and what the dialog shows.
#include <gtest/gtest.h>

#include <ostream>

#include "tests/retrieval/RetrievalFixture.h"
#include "tests/support/NamedCase.h"

namespace {

using Fault = FakeMixiServer::Fault;

// Turns message numbers into the fake site's view targets in the order given, so expected request
// lists can be written newest first.
std::vector<std::string> Views(Box box, std::initializer_list<int> numbers) {
  std::vector<std::string> targets;
  for (int n : numbers) targets.push_back(FakeMixiServer::MessageTarget(box, RetrievalFixture::IdOf(n)));
  return targets;
}

// Concatenates in order and keeps duplicates, so a request made twice still shows up as a
// mismatch.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Inclusive range: IdsOf(101, 103) gives three ids, and first > last gives an empty set.
std::set<std::string> IdsOf(int first, int last) {
  std::set<std::string> ids;
  for (int n = first; n <= last; ++n) ids.insert(RetrievalFixture::IdOf(n));
  return ids;
}

std::string Login() { return FakeMixiServer::kLoginTarget; }
std::string List(Box box, int page) { return FakeMixiServer::ListTarget(box, page); }

using RetrievalRunTest = RetrievalFixture;

TEST_F(RetrievalRunTest, AFullRunStoresExactlyWhatThePagesHold) {
  // With ten per page, 25 inbox messages fill three list pages (25..16, 15..6, 5..1) and the
  // outbox needs one.
  site.SetPageSize(10);
  AddMessages(Box::Inbox, 1, 25);
  AddMessages(Box::Outbox, 101, 103);

  const DialogView last = RunToEnd();

  EXPECT_EQ(last.process, "メッセージ取得終了");
  // At the end the count shows the last box only, outbox 3 of 3. The stage bar stands at 4 because
  // the four stages take positions 0 to 3.
  EXPECT_EQ(last.progress, "3 / 3件取得");
  EXPECT_EQ(last.processPosition, 4);
  EXPECT_EQ(last.progressPosition, 3);
  EXPECT_EQ(last.progressMaximum, 3);
  EXPECT_TRUE(last.buttonEnabled);

  const std::vector<StoredMessage> inbox = Stored(Box::Inbox);
  ASSERT_EQ(inbox.size(), 25u);
  for (int n = 1; n <= 25; ++n) {
    // Indexing by n - 1 relies on Stored returning rows oldest first, so index 0 is message 1.
    const StoredMessage& row = inbox[n - 1];  // oldest first
    const FakeMixiServer::Message expected = MakeMessage(n);
    EXPECT_EQ(row.id, expected.id);
    EXPECT_EQ(row.userId, expected.userId);
    EXPECT_EQ(row.nickname, expected.nickname);
    EXPECT_EQ(row.title, expected.title);
    char date[32];
    // Expected form is zero-padded year/month/day hour:minute, for example 2010/03/07 09:05; 32
    // bytes is ample room.
    std::snprintf(date, sizeof date, "%04d/%02d/%02d %02d:%02d", expected.year, expected.month, expected.day,
                  expected.hour, expected.minute);
    EXPECT_EQ(row.dateTime, date);
    // The body is only required to contain both source lines, not to equal them exactly.
    EXPECT_NE(row.body.find(expected.bodyLines[0]), std::string::npos) << row.body;
    EXPECT_NE(row.body.find(expected.bodyLines[1]), std::string::npos) << row.body;
  }
  EXPECT_EQ(StoredIds(Box::Outbox), IdsOf(101, 103));

  // Sign-in, the inbox's three list pages, its messages newest first, then
  // the same for the outbox: nothing more, nothing twice.
  EXPECT_EQ(site.Targets(),
            Join({{Login(), List(Box::Inbox, 1), List(Box::Inbox, 2), List(Box::Inbox, 3)},
                  Views(Box::Inbox, {25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5,
                                     4, 3, 2, 1}),
                  {List(Box::Outbox, 1)},
                  Views(Box::Outbox, {103, 102, 101})}));
  // Every request, sign-in included, must carry the same fixed User-Agent value.
  for (const auto& request : site.Requests()) {
    auto agent = request.headers.find("User-Agent");
    ASSERT_NE(agent, request.headers.end());
    EXPECT_EQ(agent->second, "Pavoke");
  }
}

TEST_F(RetrievalRunTest, ASecondFullRunFetchesNothingAlreadyArchived) {
  AddMessages(Box::Inbox, 1, 5);
  AddMessages(Box::Outbox, 101, 102);
  RunToEnd();
  site.ClearRequests();

  const DialogView last = RunToEnd();

  // With no new ids, the second run still reads the first list page of each box but asks for no
  // message page.
  EXPECT_EQ(site.Targets(), (std::vector<std::string>{Login(), List(Box::Inbox, 1), List(Box::Outbox, 1)}));
  EXPECT_EQ(last.process, "メッセージ取得終了");
  EXPECT_EQ(last.progress, "2 / 2件取得");  // archived ids are still counted
  EXPECT_EQ(StoredIds(Box::Inbox), IdsOf(1, 5));
}

TEST_F(RetrievalRunTest, AQuickRunAfterNewMessagesAppearFetchesOnlyThose) {
  site.SetPageSize(10);
  AddMessages(Box::Inbox, 1, 25);
  AddMessages(Box::Outbox, 101, 103);
  RunToEnd();
  // Inbox page 1 now holds 27..18 and includes 25, the newest archived id, so the scan ends there.
  // The outbox page holds 104, then 103, which is already archived.
  AddMessages(Box::Inbox, 26, 27);
  AddMessages(Box::Outbox, 104, 104);
  site.ClearRequests();

  const DialogView last = RunToEnd(/*quick=*/true);

  // Each list scan stops at the newest archived id, on the first page.
  EXPECT_EQ(site.Targets(), Join({{Login(), List(Box::Inbox, 1)},
                                  Views(Box::Inbox, {27, 26}),
                                  {List(Box::Outbox, 1)},
                                  Views(Box::Outbox, {104})}));
  EXPECT_EQ(StoredIds(Box::Inbox), IdsOf(1, 27));
  EXPECT_EQ(StoredIds(Box::Outbox), IdsOf(101, 104));
  // The count shows the last box: one new outbox message out of one.
  EXPECT_EQ(last.progress, "1 / 1件取得");
}

TEST_F(RetrievalRunTest, AQuickRunOnAnEmptyArchiveCollectsEveryPage) {
  site.SetPageSize(10);
  AddMessages(Box::Inbox, 1, 12);
  RunToEnd(/*quick=*/true);
  EXPECT_EQ(StoredIds(Box::Inbox), IdsOf(1, 12));
  // An empty archive gives the quick scan no id to stop at, so page 2, which holds ids 2..1, is
  // still requested.
  EXPECT_TRUE(Requested(List(Box::Inbox, 2)));
}

TEST_F(RetrievalRunTest, ASignInFailureRequestsNoListPage) {
  AddMessages(Box::Inbox, 1, 3);
  // A wrong password makes sign-in fail, so no list page is requested and nothing is stored.
  UseAccount(kEmail, "wrong password");

  const DialogView last = RunToEnd();

  EXPECT_EQ(last.process, "メッセージ取得中にエラーが発生しました。");
  EXPECT_EQ(last.button, "閉じる");
  EXPECT_TRUE(last.buttonEnabled);
  EXPECT_EQ(site.Targets(), (std::vector<std::string>{Login()}));
  EXPECT_TRUE(StoredIds(Box::Inbox).empty());
}

// A list page whose next link points back at itself is read again once, as a
// shifted list would be, and then the walk ends instead of going on for ever.
TEST_F(RetrievalRunTest, AListPageLinkingToItselfEndsTheWalk) {
  AddMessages(Box::Inbox, 1, 1);
  // The raw page holds one message link and a next link that points back at page 1; it is EUC-JP
  // encoded like the site's own pages.
  site.SetRawPage(List(Box::Inbox, 1),
                  FakeMixiServer::ToEucJp("<a href=\"view_message.pl?id=" + IdOf(1) +
                                          "&box=inbox&page=1\">\n"
                                          "<a href=\"list_message.pl?page=1&box=inbox\">次を表示</a>\n"));

  const DialogView last = RunToEnd();

  EXPECT_EQ(last.process, "メッセージ取得終了");
  // Two requests: the first read and exactly one reread, with no further loop.
  EXPECT_EQ(site.CountRequests(List(Box::Inbox, 1)), 2);
  EXPECT_EQ(StoredIds(Box::Inbox), IdsOf(1, 1));
}

// A page that cannot be read costs that page only: the run goes on, says
// what it missed, and the next run fetches what is missing.
struct PageFailure : testcases::NamedCase {
  // True puts the fault on inbox list page 2; false puts it on message 20's view page.
  bool listPage;
  Fault fault;
};


class PageFailureTest : public RetrievalFixture, public ::testing::WithParamInterface<PageFailure> {};

TEST_P(PageFailureTest, TheRunGoesOnAndTheNextRunFetchesWhatIsMissing) {
  site.SetPageSize(10);
  AddMessages(Box::Inbox, 1, 25);
  AddMessages(Box::Outbox, 101, 102);
  const std::string failing =
      GetParam().listPage ? List(Box::Inbox, 2) : FakeMixiServer::MessageTarget(Box::Inbox, IdOf(20));
  // A count of 1 fails only the first request for that target, so the second run reads it
  // normally.
  site.SetFault(failing, GetParam().fault, 1);

  const DialogView last = RunToEnd();

  // The end says what is missing: the ids behind the list page, or the id.
  EXPECT_EQ(last.process, GetParam().listPage ? "メッセージ取得終了（未取得 0件、一覧 1頁）"
                                              : "メッセージ取得終了（未取得 1件）");
  EXPECT_EQ(StoredIds(Box::Outbox), IdsOf(101, 102));
  // With list page 2 failing, only page 1 (ids 25..16) is stored and the walk stops before page 3.
  // A failing message page loses only id 20.
  std::set<std::string> expected = IdsOf(16, 25);  // list page 1
  if (GetParam().listPage) {
    EXPECT_FALSE(Requested(List(Box::Inbox, 3)));
  } else {
    expected = IdsOf(1, 25);
    expected.erase(IdOf(20));
  }
  EXPECT_EQ(StoredIds(Box::Inbox), expected);

  site.ClearRequests();
  RunToEnd();
  EXPECT_EQ(StoredIds(Box::Inbox), IdsOf(1, 25));
  // The second run asks only for what is missing: 25 - 10 = 15 view requests in the list case, 25
  // - 24 = 1 in the message case.
  EXPECT_EQ(Targets("/view_message.pl").size(), 25 - expected.size());
}

INSTANTIATE_TEST_SUITE_P(Faults, PageFailureTest,
                         ::testing::Values(PageFailure{"ListPage500", true, Fault::Status500},
                                           PageFailure{"ListPageCut", true, Fault::CloseMidResponse},
                                           PageFailure{"ListPageEmpty", true, Fault::Empty},
                                           PageFailure{"MessagePage500", false, Fault::Status500},
                                           PageFailure{"MessagePageCut", false, Fault::CloseMidResponse},
                                           PageFailure{"MessagePageEmpty", false, Fault::Empty}),
                         [](const auto& p) { return std::string(p.param.name); });

// What the dialog shows while the run waits for a given page.
struct Freeze : testcases::NamedCase {
  // Whether the freeze target is a list page or a message page; pageOrMessage is a page number for
  // lists and a message number otherwise.
  bool list;
  Box box;
  int pageOrMessage;
  DialogView expected;
};


class DialogTextTest : public RetrievalFixture, public ::testing::WithParamInterface<Freeze> {};

TEST_P(DialogTextTest, StageAndCountTextsAsTheUserSeesThem) {
  site.SetPageSize(10);
  AddMessages(Box::Inbox, 1, 12);
  AddMessages(Box::Outbox, 101, 103);
  const Freeze& freeze = GetParam();
  // Twelve inbox messages at ten per page give pages 12..3 and 2..1. While list page 2 is awaited,
  // page 1's ten ids are counted; message 11 comes after 12, so one is done. The outbox list stage
  // still shows the inbox total of 12 as its maximum.
  const std::string target = freeze.list ? List(freeze.box, freeze.pageOrMessage)
                                         : FakeMixiServer::MessageTarget(freeze.box, IdOf(freeze.pageOrMessage));
  DialogView seen;
  // The callback runs while the target is being answered, so `seen` holds the dialog exactly as it
  // stood during that request.
  const DialogView last = RunActingAt(target, [&] { seen = View(); });

  EXPECT_EQ(seen.process, freeze.expected.process);
  EXPECT_EQ(seen.progress, freeze.expected.progress);
  EXPECT_EQ(seen.processPosition, freeze.expected.processPosition);
  EXPECT_EQ(seen.progressPosition, freeze.expected.progressPosition);
  EXPECT_EQ(seen.progressMaximum, freeze.expected.progressMaximum);
  EXPECT_EQ(seen.button, "中止");
  EXPECT_TRUE(seen.buttonEnabled);

  EXPECT_EQ(last.process, "メッセージ取得終了");
  EXPECT_EQ(last.progress, "3 / 3件取得");
  EXPECT_EQ(last.processPosition, 4);
}

// Inbox: ids 12..3 on page 1, 2..1 on page 2; outbox: 103..101 on page 1.
INSTANTIATE_TEST_SUITE_P(
    Stages, DialogTextTest,
    ::testing::Values(
        Freeze{"InboxList", true, Box::Inbox, 2, {"受信メッセージリスト取得中", "10件", 0, 0, 100, "", true}},
        Freeze{"InboxMessages", false, Box::Inbox, 11, {"受信メッセージ取得中", "1 / 12件取得", 1, 1, 12, "", true}},
        Freeze{"OutboxList", true, Box::Outbox, 1, {"送信メッセージリスト取得中", "0件", 2, 0, 12, "", true}},
        Freeze{"OutboxMessages", false, Box::Outbox, 102, {"送信メッセージ取得", "1 / 3件取得", 3, 1, 3, "", true}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(RetrievalRunTest, TheRealPauseSpacesEveryPageRequestOneSecondFromThePrevious) {
  RetrieveSettings settings = Settings();
  // Only the pause goes back to the default-constructed value; the fixture's other settings stay.
  settings.pause = RetrieveSettings{}.pause;  // the program's own value
  UseSettings(settings);
  AddMessages(Box::Inbox, 1, 2);
  AddMessages(Box::Outbox, 101, 101);

  RunToEnd();

  const auto requests = site.Requests();
  // With a one-second pause, the six requests make this test take at least five seconds.
  ASSERT_EQ(requests.size(), 6u);  // sign-in, list, 2 messages, list, message
  // Each gap is measured from the previous request's time, sign-in included, not from the start of
  // the run.
  for (std::size_t i = 1; i < requests.size(); ++i) {
    EXPECT_GE(requests[i].time - requests[i - 1].time, std::chrono::milliseconds(1000))
        << requests[i].target << " came too soon after " << requests[i - 1].target;
  }
}

}  // namespace
