// Listing, search, body lookup and newest identifier.
#include <gtest/gtest.h>

#include "tests/store/ArchiveTestFixture.h"

using storetest::RawDb;
using storetest::TestId;

namespace {

class ListingTest : public BoxTest {
 protected:
  void SetUp() override {
    BoxTest::SetUp();
    ASSERT_TRUE(archive.insertUser(1, L"たろう"));
    ASSERT_TRUE(archive.insertUser(2, L"Hanako 😀"));
  }
  void add(std::uint32_t n, int user, const std::wstring& title, const std::wstring& date,
           const std::wstring& body = L"body") {
    ASSERT_TRUE(insert(TestId(n), user, title, date, body));
  }
};

TEST_P(ListingTest, EmptyBoxAddsNothing) {
  add(1, 1, L"in the other box", L"2006/01/02 03:04");
  Listing inOther;
  ASSERT_TRUE((archive.*otherBox().list)(&inOther.items, inOther.ids));
  EXPECT_TRUE(inOther.items.empty());
  EXPECT_TRUE(inOther.ids.empty());
  MessageId latestOther;
  EXPECT_FALSE((archive.*otherBox().latest)(latestOther));
  EXPECT_EQ(latestOther, GUID_NULL);
}

TEST_P(ListingTest, RowsComeNewestFirstWithTheirTextsAndIds) {
  add(1, 1, L"January 2", L"2006/01/02 03:04");
  add(2, 2, L"January 10", L"2006/01/10 00:00");
  add(3, 1, L"New Year's Eve", L"2005/12/31 23:59");
  Listing listing;
  list(listing);
  ASSERT_EQ(listing.items.size(), 3u);
  EXPECT_EQ(listing.titles(), (std::vector<std::string>{"January 10", "January 2", "New Year's Eve"}));
  EXPECT_EQ(listing.items[0].caption(), "Hanako 😀");
  EXPECT_EQ(listing.items[0].subItems(), (std::vector<std::string>{"January 10", "2006/01/10 00:00"}));
  EXPECT_EQ(listing.items[1].caption(), "たろう");
  // The identifier list follows the rows, and each row points at its entry.
  ASSERT_EQ(listing.ids.size(), 3u);
  auto id = listing.ids.begin();
  const std::uint32_t expected[] = {2, 1, 3};
  for (size_t row = 0; row < 3; ++row, ++id) {
    EXPECT_EQ(listing.items[row].data(), *id);
    EXPECT_EQ(**id, TestId(expected[row]));
  }
  MessageId newest;
  EXPECT_TRUE(latest(newest));
  EXPECT_EQ(newest, TestId(2));
}

TEST_P(ListingTest, MessageOfAnUnknownUserIsNotListedButItsBodyLoads) {
  add(1, 99, L"from nobody known", L"2006/01/02 03:04", L"still here");
  Listing listing;
  list(listing);
  EXPECT_TRUE(listing.items.empty());
  VectorStrings body;
  ASSERT_TRUE(loadBody(TestId(1), body));
  EXPECT_EQ(body.text(), "still here");
}

TEST_P(ListingTest, SearchMatchesTitleOrBody) {
  add(1, 1, L"Lunch plans", L"2006/01/01 00:00", L"ランチに行きましょう");
  add(2, 2, L"お知らせ", L"2006/01/02 00:00", L"The MEETING moved to Friday");
  add(3, 1, L"100% sure", L"2006/01/03 00:00", L"nothing else");
  struct Case {
    std::wstring text;
    std::vector<std::string> titles;
  } cases[] = {
      {L"", {"100% sure", "お知らせ", "Lunch plans"}},
      {L"%", {"100% sure", "お知らせ", "Lunch plans"}},
      {L"meeting", {"お知らせ"}},          // only in a body, other ASCII case
      {L"LUNCH", {"Lunch plans"}},
      {L"ランチ", {"Lunch plans"}},
      {L"らんち", {}},                      // Japanese must match exactly
      {L"0%", {"100% sure"}},
      {L"absent", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::WideToNarrow(c.text));
    Listing listing;
    find(listing, c.text);
    EXPECT_EQ(listing.titles(), c.titles);
    EXPECT_EQ(listing.ids.size(), listing.items.size());
  }
}

TEST_P(ListingTest, BodyLoadsWholeAndMissingIdsLeaveTheViewAlone) {
  add(1, 1, L"t", L"2006/01/01 00:00", L"一行目\r\nsecond 😀\r\n\r\nlast");
  VectorStrings body;
  ASSERT_TRUE(loadBody(TestId(1), body));
  EXPECT_EQ(body.text(), "一行目\r\nsecond 😀\r\n\r\nlast");
  EXPECT_EQ(body.lines(), (std::vector<std::string>{"一行目", "second 😀", "", "last"}));

  VectorStrings untouched;
  untouched.SetText("shown before");
  ASSERT_TRUE(loadBody(TestId(1), untouched, &otherBox()));
  ASSERT_TRUE(loadBody(TestId(2), untouched));
  EXPECT_EQ(untouched.text(), "shown before");
}

// Rows written by another program: identifiers that are not 16 bytes long
// are skipped (never read past), and a NULL nickname lists as "".
TEST_P(ListingTest, ForeignRowsAreReadSafely) {
  add(1, 1, L"good", L"2006/01/01 00:00");
  {
    RawDb raw(file());
    const std::string table = box().table;
    ASSERT_EQ(raw.exec("INSERT INTO mixi_users VALUES (3, NULL);"
                       "INSERT INTO " + table + " VALUES (x'00112233445566778899AABBCCDDEE', 1, 'short', '2009/01/01 00:00', 'b');"
                       "INSERT INTO " + table + " VALUES (x'00112233445566778899AABBCCDDEEFF00', 1, 'long', '2009/01/02 00:00', 'b');"
                       "INSERT INTO " + table + " VALUES (NULL, 1, 'null', '2009/01/03 00:00', 'b');"
                       "INSERT INTO " + table + " VALUES (x'0102030405060708090A0B0C0D0E0F10', 3, 'no nickname', '2007/01/01 00:00', 'b');"),
              SQLITE_OK);
  }
  Listing listing;
  list(listing);
  EXPECT_EQ(listing.titles(), (std::vector<std::string>{"no nickname", "good"}));
  ASSERT_EQ(listing.items.size(), 2u);
  EXPECT_EQ(listing.items[0].caption(), "");

  Listing found;
  find(found, L"");
  EXPECT_EQ(found.titles(), listing.titles());

  // The newest rows have bad identifiers: the newest good one is given.
  MessageId newest;
  ASSERT_TRUE(latest(newest));
  const MessageIdImage expected = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  EXPECT_EQ(ToImage(newest), expected);
}

INSTANTIATE_TEST_SUITE_P(Boxes, ListingTest, testing::Values(&kInboxOps, &kOutboxOps), BoxName);

}  // namespace
