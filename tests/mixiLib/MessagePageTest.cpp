// GetMessage and FetchMessage against the loopback site: the fields a message
// page yields, the body markers, decoding, the failures that leave a record
// alone, and the pages of users who left the site.
#include <boost/regex.hpp>
#include <gtest/gtest.h>

#include "mixiLib/CMixi.h"
#include "mixiLib/MessagePageParse.h"
#include "tests/mixiLib/MixiTestSupport.h"
#include "tests/support/FakeMixiServer.h"

namespace {

using mixitest::kEmail;
using mixitest::kPassword;
using mixitest::IdFor;
using mixitest::WideId;
using mixitest::SimpleMessage;
using mixitest::ClientFor;
using mixitest::Page;
using Box = FakeMixiServer::Box;

// Body text starts right after this exact tag on the same line, so kBegin + "one" yields "one". A
// second copy inside the body is read the same way, and the text after it is kept.
const std::string kBegin = "<div id=\"message_body\" class=\"messageDetailBody FANCYURL_EMBED\">";
// Once this line is seen nothing more is read: no body, and no later title or user link.
const std::string kEnd = "<div class=\"formButtons01\">";

// Each test gets a fresh site holding the fixture's credentials and a client that is not yet
// signed in. The first page request signs in by itself, which is why a single GetMessage leaves
// two requests on the site.
class MessagePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    site.SetCredentials(kEmail, kPassword);
    mixi = ClientFor(site);
  }

  // Serves `bytes` as the inbox page of message 1 and reads it into `record`.
  bool ReadRaw(const std::string& bytes) {
    // The bytes go out unchanged, so callers pass EUC-JP text from ToEucJp or hand-built bytes. A
    // true result means a page was read, not that it held a message.
    site.SetRawPage(FakeMixiServer::MessageTarget(Box::Inbox, IdFor(1)), bytes);
    return mixi->GetMessage(WideId(1), record, InboxPageParams());
  }

  FakeMixiServer site;
  std::unique_ptr<CMixi> mixi;
  // Kept across calls within a test, so a failed read can be checked against what was stored
  // before it.
  CMixiMessage record;
};

// AddMessage lets the fake site draw the whole page from these fields, so each field is checked
// against the site's own layout rather than hand-written lines.
TEST_F(MessagePageTest, BuiltPageGivesEveryField) {
  FakeMixiServer::Message m;
  m.id = IdFor(7);
  m.userId = 4321;
  m.nickname = "なまえ①";
  m.title = "件名ｱ &amp; more";
  m.year = 2009, m.month = 7, m.day = 6, m.hour = 9, m.minute = 5;
  m.bodyLines = {"こんにちは", "a &lt;b&gt; &amp;amp; c&nbsp;d", "<b>bold</b> ～"};
  site.AddMessage(Box::Outbox, m);

  ASSERT_TRUE(mixi->GetMessage(WideId(7), record, OutboxPageParams()));
  EXPECT_EQ(record.userId, 4321);
  EXPECT_EQ(record.nickname, L"なまえ①");
  EXPECT_EQ(record.title, L"件名ｱ &amp; more");  // the title is not cleaned
  // Month, day, hour and minute are zero-padded: 7, 6, 9 and 5 give "2009/07/06 09:05".
  EXPECT_EQ(record.dateTime, L"2009/07/06 09:05");
  // Tags are removed before entities are decoded, and each entity is decoded once. "&lt;b&gt;"
  // becomes a literal <b> that stays, "&amp;amp;" becomes "&amp;", and "&nbsp;" becomes a space.
  // "<b>bold</b>" loses its tags, and lines join with CR LF.
  EXPECT_EQ(record.body, L"こんにちは\r\na <b> &amp; c d\r\nbold ～");
  EXPECT_FALSE(record.departedUser);
  const auto requests = site.Requests();
  // The sign-in POST comes first, then the outbox page.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].method, "GET");
  EXPECT_EQ(requests[1].target, FakeMixiServer::MessageTarget(Box::Outbox, IdFor(7)));
}

struct PageCase {
  const char* name;
  std::vector<std::string> lines;
  CMixiMessage expected;
  bool crlf = false;
};

class MessagePageCaseTest : public MessagePageTest, public ::testing::WithParamInterface<PageCase> {};

// Lines are joined with LF, or CR LF when crlf is set, then encoded as EUC-JP. Fields the case
// leaves at their defaults must come out empty or 0.
TEST_P(MessagePageCaseTest, PageGivesRecord) {
  std::string page;
  for (const auto& line : GetParam().lines) page += line + (GetParam().crlf ? "\r\n" : "\n");
  ASSERT_TRUE(ReadRaw(FakeMixiServer::ToEucJp(page)));
  const CMixiMessage& want = GetParam().expected;
  EXPECT_EQ(record.userId, want.userId);
  EXPECT_EQ(record.nickname, want.nickname);
  EXPECT_EQ(record.title, want.title);
  EXPECT_EQ(record.dateTime, want.dateTime);
  EXPECT_EQ(record.body, want.body);
  EXPECT_FALSE(record.departedUser);
}

const std::string kUser = "<a href=\"show_friend.pl?id=123\">Name</a>";

// The parameters put dateTime before body, while the braces follow CMixiMessage's member order
// with body first; keep the swap when editing either.
CMixiMessage Record(int userId, std::wstring nickname, std::wstring title, std::wstring dateTime,
                    std::wstring body) {
  return CMixiMessage{userId, std::move(nickname), std::move(title), std::move(body), std::move(dateTime)};
}

// The first user link on a line names the sender, and the nickname ends at that link's own </a>. A
// later line's title replaces an earlier one. Body reading starts only once a sender was found,
// then takes every line, links and h3 included, up to kEnd or the page end. Tags drop, <br>
// becomes LF, lines join with nothing, and a CR before a line's LF stays. So the site-style page
// yields "\r紹介します\r\n\r" from its marker line and first body line. Upper-case markup matches
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Pages, MessagePageCaseTest,
    ::testing::Values(
        PageCase{"DateLine", {"<dd>2009年7月6日 9時5分</dd>"}, Record(0, L"", L"", L"2009/07/06 09:05", L"")},
        PageCase{"UserLink", {kUser}, Record(123, L"Name", L"", L"", L"")},
        PageCase{"TwoUserLinksOnALine",
                 {kUser + " and <a href=\"show_friend.pl?id=456\">Other</a>"},
                 Record(123, L"Name", L"", L"", L"")},
        PageCase{"NicknameEndsAtTheLinksOwnClose",
                 {"<a href=\"show_friend.pl?id=13579\">ゆうこ</a>さん（<a href=\"show_friend.pl?id=24680\">"
                  "プロフィール</a>）"},
                 Record(13579, L"ゆうこ", L"", L"", L"")},
        PageCase{"DateAndTitleOnOneLine",
                 {"<dd>2010年12月31日 23時59分</dd><h3>Both</h3>"},
                 Record(0, L"", L"Both", L"2010/12/31 23:59", L"")},
        PageCase{"LastMatchWins", {"<h3>first</h3>", "<h3>second</h3>"}, Record(0, L"", L"second", L"", L"")},
        PageCase{"BodyBetweenTheMarkers",
                 {kUser, kBegin + "one\r<br>two", "three</div>", kEnd, "<h3>after the end</h3>"},
                 Record(123, L"Name", L"", L"", L"one\r\ntwothree")},
        PageCase{"UserLinkInTheBodyIsBodyText",
                 {kUser, kBegin + "first", "second", "<a href=\"show_friend.pl?id=9\">Late</a> kept",
                  "<h3>kept</h3> too", kBegin + "again", kEnd},
                 Record(123, L"Name", L"", L"", L"firstsecondLate keptkept tooagain")},
        PageCase{"UserLinkOnlyInTheBodyNamesNoSender",
                 {"<h3>T</h3>", kBegin + "a", kUser, kEnd},
                 Record(0, L"", L"T", L"", L"")},
        PageCase{"NoEndMarkerRunsToThePageEnd",
                 {kUser, kBegin + "a", "b", "c"},
                 Record(123, L"Name", L"", L"", L"abc")},
        PageCase{"BodyBeforeAnyUserLinkIsIgnored",
                 {kBegin + "lost", kEnd},
                 Record(0, L"", L"", L"", L"")},
        PageCase{"CarriageReturnsStayAtLineEnds",
                 {kUser, kBegin + "a", "b", kEnd},
                 Record(123, L"Name", L"", L"", L"a\rb\r"),
                 true},
        // As the site writes a page: CR LF line ends, breaks as CR <br>, the
        // sender linked twice in the header and a friend linked in the body.
        PageCase{"SiteStylePageWithAFriendLinkInTheBody",
                 {"<dl><dt>差出人</dt><dd><a href=\"show_friend.pl?id=13579\">ゆうこ</a>さん（<a "
                  "href=\"show_friend.pl?id=13579\">プロフィール</a>）</dd></dl>",
                  "<dd>2009年7月6日 9時5分</dd>", "<h3>T</h3>", kBegin, "紹介します\r<br>",
                  "<a href=\"show_friend.pl?id=24680\">たろう</a>さんです\r<br>", "</div>", kEnd,
                  "<a href=\"show_friend.pl?id=13579\">返信</a>"},
                 Record(13579, L"ゆうこ", L"T", L"2009/07/06 09:05", L"\r紹介します\r\n\rたろうさんです\r\n\r\r"),
                 true},
        PageCase{"UpperCaseMarkupDoesNotMatch",
                 {"<A HREF=\"show_friend.pl?id=5\">X</A>", "<H3>T</H3>"},
                 Record(0, L"", L"", L"", L"")}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Decoding works line by line. A line that does not decode is dropped whole, including one cut
// inside a character, and its neighbours join as usual. So "before", the third line and "end" run
// together while the user link still counts.
TEST_F(MessagePageTest, UndecodableLineIsTheOnlyOneLost) {
  std::string page = FakeMixiServer::ToEucJp(kUser + "\n" + kBegin + "before\n");
  page += "\xFF\xFE broken \x80\n";                 // not EUC-JP
  page += "\xAD\xA1 \x8E\xB1 \xA1\xC1 after\n";     // ① ｱ ～ in code page 51932
  page += "\xA4\n";                                 // a line that ends inside a character
  page += FakeMixiServer::ToEucJp("end\n" + kEnd + "\n");
  ASSERT_TRUE(ReadRaw(page));
  EXPECT_EQ(record.body, L"before\u2460 \uFF71 \uFF5E afterend");
  EXPECT_EQ(record.userId, 123);
}

TEST_F(MessagePageTest, LineTooComplexForTheUserLinkPatternIsPassedOver) {
  // Thousands of user links that are never closed make the user link
  // pattern's search give up on that line; the rest of the page still counts.
  std::string hostile;
  // 6000 opening links with no close tag, all on one line.
  for (int i = 0; i < 6000; ++i) hostile += "<a href=\"show_friend.pl?id=1\">";
  const std::wstring wide(hostile.begin(), hostile.end());
  // Confirms the premise: with this many unclosed links, a search with the user link pattern
  // throws std::runtime_error instead of matching, so the page below really has a line the parser
  // must get past.
  ASSERT_THROW(boost::regex_search(wide, boost::wregex(InboxPageParams().userLinkRegex.Text())), std::runtime_error);
  // The hostile line sits between the title and the real user link, and the page has no kEnd.
  // Getting the title before it and the sender and body after it shows the parse carried on past
  // that line.
  ASSERT_TRUE(ReadRaw(FakeMixiServer::ToEucJp("<h3>T</h3>\n" + hostile + "\n" + kUser + "\n" + kBegin + "b\n")));
  EXPECT_EQ(record.userId, 123);
  EXPECT_EQ(record.title, L"T");
  EXPECT_EQ(record.body, L"b");
}

// 40000 ASCII bytes and then 20000 of あ on one line give 60000 wide characters, one per あ whatever
// its byte count. Checking the first 40000 and the last character shows the line is kept whole.
TEST_F(MessagePageTest, VeryLongBodyLineIsKeptWhole) {
  const std::string longText(40000, 'x');
  const std::string japanese = "あ";
  std::string tail;
  for (int i = 0; i < 20000; ++i) tail += japanese;
  ASSERT_TRUE(ReadRaw(FakeMixiServer::ToEucJp(kUser + "\n" + kBegin + longText + tail + "\n" + kEnd + "\n")));
  ASSERT_EQ(record.body.size(), 60000u);
  EXPECT_EQ(record.body.substr(0, 40000), std::wstring(40000, L'x'));
  EXPECT_EQ(record.body.back(), L'あ');
}

// A fault count of 1 makes the fault hit one request, so each loop pass meets a fresh fault and
// the final read gets the real page. Its userId 1001 is 1000 + 1 from SimpleMessage.
TEST_F(MessagePageTest, FailuresLeaveTheRecordUntouched) {
  const std::string target = FakeMixiServer::MessageTarget(Box::Inbox, IdFor(1));
  site.AddMessage(Box::Inbox, SimpleMessage(1));
  const FakeMixiServer::Fault faults[] = {FakeMixiServer::Fault::CloseMidResponse, FakeMixiServer::Fault::Empty};
  for (const auto fault : faults) {
    site.SetFault(target, fault, 1);
    // The record is preset before each failed read, so any partial write would show in userId or
    // body.
    record = Record(5, L"n", L"t", L"d", L"b");
    EXPECT_FALSE(mixi->GetMessage(WideId(1), record, InboxPageParams()));
    EXPECT_EQ(record.userId, 5);
    EXPECT_EQ(record.body, L"b");
  }
  record = CMixiMessage();
  ASSERT_TRUE(mixi->GetMessage(WideId(1), record, InboxPageParams()));
  EXPECT_EQ(record.userId, 1001);
}

// A 500 answer still counts as a page read, so GetMessage returns true, unlike the empty or
// cut-off answers above. Nothing in it parses, and userId stays at the fresh record's 0.
TEST_F(MessagePageTest, ServerErrorPageHoldsNoMessage) {
  site.AddMessage(Box::Inbox, SimpleMessage(1));
  site.SetFault(FakeMixiServer::MessageTarget(Box::Inbox, IdFor(1)), FakeMixiServer::Fault::Status500);
  EXPECT_TRUE(mixi->GetMessage(WideId(1), record, InboxPageParams()));
  EXPECT_EQ(record.userId, 0);
}

// The refused sign-in stops GetMessage before the message page, so the site logs only the POST.
TEST_F(MessagePageTest, WithoutSignInNoPageIsRequested) {
  site.SetCredentials(kEmail, "not the client's");
  EXPECT_FALSE(mixi->GetMessage(WideId(1), record, InboxPageParams()));
  EXPECT_EQ(site.Targets(), (std::vector<std::string>{"/login.pl"}));
}

// Login is a POST; the message page that follows must go out as GET rather than repeat the earlier
// request's method.
TEST_F(MessagePageTest, FirstPageAfterSignInIsAskedForWithGet) {
  site.AddMessage(Box::Inbox, SimpleMessage(1));
  ASSERT_TRUE(mixi->Login());
  ASSERT_TRUE(mixi->GetMessage(WideId(1), record, InboxPageParams()));
  EXPECT_EQ(record.userId, 1001);
  EXPECT_EQ(site.Requests().back().method, "GET");
}

TEST_F(MessagePageTest, HugePageIsCutAndNotParsed) {
  // A cut page may have lost the end of its body: storing it would keep a
  // shortened message for good.
  site.AddMessage(Box::Inbox, SimpleMessage(1));
  site.SetFault(FakeMixiServer::MessageTarget(Box::Inbox, IdFor(1)), FakeMixiServer::Fault::Huge);
  EXPECT_EQ(mixi->FetchMessage(WideId(1), record, InboxPageParams()).reason, FailureReason::ResponseCut);
  EXPECT_EQ(record.userId, 0);
  EXPECT_TRUE(record.body.empty());
  // The bool operation still answers that the page was read.
  EXPECT_TRUE(mixi->GetMessage(WideId(1), record, InboxPageParams()));
  // userId stays 0: the bool call reads the cut page but stores none of it.
  EXPECT_EQ(record.userId, 0);
}

// ---------------------------------------------------------------------------
// A message from a user who left the site.

TEST_F(MessagePageTest, DepartedUsersMessageFromTheSiteIsStorable) {
  // With userId 0 the page yields no sender id. FetchMessage still succeeds and marks the record
  // departedUser, with the nickname as the site shows it.
  FakeMixiServer::Message m = SimpleMessage(3);
  m.userId = 0;
  m.nickname = "(退会したユーザー)";
  m.title = "さようなら";
  m.year = 2010, m.month = 3, m.day = 4, m.hour = 21, m.minute = 7;
  m.bodyLines = {"line one", "<b>line</b> two"};
  site.AddMessage(Box::Inbox, m);
  const PageResult result = mixi->FetchMessage(WideId(3), record, InboxPageParams());
  ASSERT_TRUE(result.ok()) << FailureReasonText(result);
  EXPECT_EQ(record.userId, 0);
  EXPECT_TRUE(record.departedUser);
  EXPECT_EQ(record.nickname, L"(退会したユーザー)");
  EXPECT_EQ(record.title, L"さようなら");
  EXPECT_EQ(record.dateTime, L"2010/03/04 21:07");
  // As for any message, tags go and body lines join with CR LF.
  EXPECT_EQ(record.body, L"line one\r\nline two");
}

struct FetchCase {
  const char* name;
  std::vector<std::string> lines;
  FailureReason reason;
};

class MessageFetchCaseTest : public MessagePageTest, public ::testing::WithParamInterface<FetchCase> {};

// Both calls read the same page: FetchMessage gives the reason, and GetMessage returns true in
// every case.
TEST_P(MessageFetchCaseTest, PageGivesReason) {
  site.SetRawPage(FakeMixiServer::MessageTarget(Box::Inbox, IdFor(1)), Page(GetParam().lines));
  EXPECT_EQ(mixi->FetchMessage(WideId(1), record, InboxPageParams()).reason, GetParam().reason);
  // Whatever the page held, it was read.
  EXPECT_TRUE(mixi->GetMessage(WideId(1), record, InboxPageParams()));
}

const std::string kDate = "<dd>2009年7月6日 9時5分</dd>";
const std::string kDeparted = "<dl><dt>差出人</dt><dd>(退会したユーザー)</dd></dl>";

// A link with id 0 names no sender, so that page is NoUserLink. A user link alone is enough, even
// without a body. With no user link, a page is storable as a departed user's message only with the
// sender, date, title and both body markers; title and date alone are not enough.
INSTANTIATE_TEST_SUITE_P(
    Pages, MessageFetchCaseTest,
    ::testing::Values(FetchCase{"UserLink", {kUser, kBegin + "b", kEnd}, FailureReason::None},
                      FetchCase{"UserLinkWithoutBody", {kUser, "<h3>T</h3>"}, FailureReason::None},
                      FetchCase{"UserIdZero",
                                {"<a href=\"show_friend.pl?id=0\">Zero</a>", kBegin + "b", kEnd},
                                FailureReason::NoUserLink},
                      FetchCase{"DepartedUser",
                                {kDeparted, kDate, "<h3>T</h3>", kBegin + "b", kEnd},
                                FailureReason::None},
                      FetchCase{"TitleAndDateWithoutBodyMarkers",
                                {kDeparted, kDate, "<h3>T</h3>", "<p>b</p>"},
                                FailureReason::NoUserLink},
                      FetchCase{"NotAMessage", {"<p>このメッセージは存在しません</p>"}, FailureReason::NoUserLink}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The parse alone: when a page without a user link is a departed user's
// message, and that a user link anywhere keeps the usual parse.
struct DepartedCase {
  const char* name;
  std::vector<std::string> lines;
  bool storable;
  CMixiMessage expected;
};

class DepartedPageTest : public ::testing::TestWithParam<DepartedCase> {};

// ParseMessagePage works on raw page bytes with no network. Its result says whether the record may
// be stored, and fields it filled stay filled even when it returns false.
TEST_P(DepartedPageTest, PageGivesRecord) {
  const std::string page = Page(GetParam().lines);
  CMixiMessage parsed;
  EXPECT_EQ(ParseMessagePage(page.data(), page.size(), parsed, InboxPageParams()), GetParam().storable);
  const CMixiMessage& want = GetParam().expected;
  EXPECT_EQ(parsed.departedUser, want.departedUser);
  EXPECT_EQ(parsed.userId, want.userId);
  EXPECT_EQ(parsed.nickname, want.nickname);
  EXPECT_EQ(parsed.title, want.title);
  EXPECT_EQ(parsed.dateTime, want.dateTime);
  EXPECT_EQ(parsed.body, want.body);
}

// Every departed case uses kDate, so the expected date is fixed here.
CMixiMessage Departed(std::wstring nickname, std::wstring title, std::wstring body) {
  CMixiMessage record = Record(0, std::move(nickname), std::move(title), L"2009/07/06 09:05", std::move(body));
  record.departedUser = true;
  return record;
}

const std::string kTitle = "<h3>T</h3>";

// For a page with no user link before the body, the nickname is the first <dd>, with or without
// attributes, with its tags stripped. It is empty when that first <dd> is the date. The date, a
// title outside the body and both body markers must all be present. Otherwise the page is not
// storable, departedUser stays false and the body stays empty, though title and date remain. A
// user link inside the body is plain text, and one after kEnd is never read. A user link in the
// header gives the usual parse.
INSTANTIATE_TEST_SUITE_P(
    Pages, DepartedPageTest,
    ::testing::Values(
        DepartedCase{"AsTheSiteShowsIt",
                     {kDeparted, kDate, kTitle, kBegin + "a\r<br>b", "c</div>", kEnd, "<p>after</p>"},
                     true,
                     Departed(L"(退会したユーザー)", L"T", L"a\r\nbc")},
        DepartedCase{"NicknameTagsRemoved",
                     {"<dd><span class=\"name\">(退会)</span></dd>", kDate, kTitle, kBegin + "b", kEnd},
                     true,
                     Departed(L"(退会)", L"T", L"b")},
        DepartedCase{"NicknameElementWithAttributes",
                     {"<dd class=\"sender\">gone</dd>", kDate, kTitle, kBegin + "b", kEnd},
                     true,
                     Departed(L"gone", L"T", L"b")},
        DepartedCase{"FirstDdIsTheDate",
                     {kDate, "<dd>later</dd>", kTitle, kBegin + "b", kEnd},
                     true,
                     Departed(L"", L"T", L"b")},
        DepartedCase{"NoBodyEnd",
                     {kDeparted, kDate, kTitle, kBegin + "b", "c"},
                     false,
                     Record(0, L"", L"T", L"2009/07/06 09:05", L"")},
        DepartedCase{"NoBodyBegin",
                     {kDeparted, kDate, kTitle, "<p>b</p>", kEnd},
                     false,
                     Record(0, L"", L"T", L"2009/07/06 09:05", L"")},
        DepartedCase{"NoTitle",
                     {kDeparted, kDate, kBegin + "b", kEnd},
                     false,
                     Record(0, L"", L"", L"2009/07/06 09:05", L"")},
        DepartedCase{"NoDate",
                     {kDeparted, kTitle, kBegin + "b", kEnd},
                     false,
                     Record(0, L"", L"T", L"", L"")},
        DepartedCase{"TitleOnTheBodyLineIsNotTheHeaders",
                     {kDeparted, kDate, kBegin + "<h3>T</h3>", kEnd},
                     false,
                     Record(0, L"", L"", L"2009/07/06 09:05", L"")},
        DepartedCase{"UserLinkInTheBodyIsBodyText",
                     {kDeparted, kDate, kTitle, kBegin + "a", "<a href=\"show_friend.pl?id=9\">Late</a>", "b",
                      kEnd},
                     true,
                     Departed(L"(退会したユーザー)", L"T", L"aLateb")},
        DepartedCase{"UserLinkAfterTheBodyIsNotRead",
                     {kDeparted, kDate, kTitle, kBegin + "a", kEnd, kUser},
                     true,
                     Departed(L"(退会したユーザー)", L"T", L"a")},
        DepartedCase{"UserLinkInTheHeader",
                     {kUser, kDate, kTitle, kBegin + "a", kEnd},
                     true,
                     Record(123, L"Name", L"T", L"2009/07/06 09:05", L"a")}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
