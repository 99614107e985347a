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
  add(4, 1, L"snake_case", L"2006/01/04 00:00", L"C:\\temp");
  add(5, 2, L"snakeXcase", L"2006/01/05 00:00", L"C:/temp 100 percent");
  struct Case {
    std::wstring text;
    std::vector<std::string> titles;
  } cases[] = {
      {L"", {"snakeXcase", "snake_case", "100% sure", "お知らせ", "Lunch plans"}},
      {L"meeting", {"お知らせ"}},          // only in a body, other ASCII case
      {L"LUNCH", {"Lunch plans"}},
      {L"ランチ", {"Lunch plans"}},
      {L"らんち", {}},                      // Japanese must match exactly
      {L"absent", {}},
      // LIKE's wildcards and its escape character are ordinary characters.
      {L"%", {"100% sure"}},
      {L"0%", {"100% sure"}},
      {L"0% s", {"100% sure"}},
      {L"_", {"snake_case"}},
      {L"e_c", {"snake_case"}},
      {L"\\", {"snake_case"}},
      {L":\\t", {"snake_case"}},
      {L"\\\\", {}},
      {L"%_", {}},
      {L"SNAKE", {"snakeXcase", "snake_case"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::WideToNarrow(c.text));
    Listing listing;
    find(listing, c.text);
    EXPECT_EQ(listing.titles(), c.titles);
    EXPECT_EQ(listing.ids.size(), listing.items.size());
  }
}

// SQLite takes a LIKE pattern of up to 50,000 bytes of UTF-8 (its default
// limit); the search's pattern is the text, an escape before each %, _ and
// backslash, and a % at either end. A longer one is refused before the
// file is opened, never taken for a damaged archive.
TEST_P(ListingTest, SearchTextUpToSqlitesPatternLimit) {
  ASSERT_EQ(CMixiArchive::FilterLimitBytes(), 50000u);
  add(1, 1, L"long", L"2006/01/01 00:00", std::wstring(49998, L'a') + L" 写");
  struct Case {
    std::wstring text;
    bool fits;
    std::size_t found;
  } cases[] = {
      {std::wstring(49998, L'a'), true, 1},
      {std::wstring(49999, L'a'), false, 0},
      {std::wstring(50000, L'a'), false, 0},
      {std::wstring(16666, L'写'), true, 0},  // three bytes each: 49,998
      {std::wstring(16667, L'写'), false, 0},
      {std::wstring(24999, L'%'), true, 0},  // escaped: two bytes each
      {std::wstring(25000, L'%'), false, 0},
      {std::wstring(24999, L'\\'), true, 0},
      {std::wstring(24999, L'_') + L"a", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.text.size()) + " x " + platform::WideToNarrow(c.text.substr(0, 1)));
    EXPECT_EQ(CMixiArchive::FilterFits(c.text), c.fits);
    Listing listing;
    if (c.fits) {
      find(listing, c.text);
      EXPECT_EQ(listing.items.size(), c.found);
    } else {
      EXPECT_THROW((archive.*box().find)(&listing.items, listing.ids, c.text), CMixiArchive::FilterTooLong);
      EXPECT_TRUE(listing.items.empty());
    }
  }
  // Refused before the file is opened: a folder where the archive should be
  // would fail any search that got that far.
  CMixiArchive folder(dir.file("folder").wstring());
  std::filesystem::create_directory(dir.file("folder"));
  Listing listing;
  EXPECT_THROW((folder.*box().find)(&listing.items, listing.ids, std::wstring(50000, L'a')),
               CMixiArchive::FilterTooLong);
}

// What the limit above relies on: SQLite measures a pattern bound as UTF-16
// (the archive's encoding) in bytes of UTF-8, and refuses one over 50,000.
TEST(SqliteLikeLimit, MeasuresThePatternInUtf8Bytes) {
  TempDir dir;
  storetest::RawDb raw(dir.file("utf16.db"));
  ASSERT_EQ(raw.exec("PRAGMA encoding = 'UTF-16le'; CREATE TABLE t (x text); INSERT INTO t VALUES ('x');"),
            SQLITE_OK);
  const std::pair<std::u16string, int> cases[] = {
      {u"%" + std::u16string(16666, u'写') + u"%", SQLITE_DONE},  // 50,000 bytes of UTF-8
      {u"%" + std::u16string(16667, u'写') + u"%", SQLITE_ERROR},  // 50,003; as UTF-16 only 33,336
      {u"%" + std::u16string(49998, u'a') + u"%", SQLITE_DONE},
      {u"%" + std::u16string(49999, u'a') + u"%", SQLITE_ERROR},
  };
  for (const auto& [pattern, result] : cases) {
    SCOPED_TRACE(pattern.size());
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw.handle(), "SELECT x FROM t WHERE x LIKE ?;", -1, &statement, nullptr),
              SQLITE_OK);
    sqlite3_bind_text16(statement, 1, pattern.data(), static_cast<int>(pattern.size() * 2), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(statement), result);
    sqlite3_finalize(statement);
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
