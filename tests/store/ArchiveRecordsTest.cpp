// Lookups, inserts and deletes of single rows, for both boxes and users.
#include <gtest/gtest.h>

#include "tests/store/ArchiveTestFixture.h"

using storetest::RawDb;
using storetest::TestId;

namespace {

// The id goes into the parameter's box only, so the other box and an id never inserted both report
// it missing.
TEST_P(BoxTest, MessageIsFoundOnlyInItsOwnBox) {
  const MessageId id = TestId(1);
  EXPECT_FALSE(exists(id));
  EXPECT_TRUE(insert(id, 7, L"件名", L"2006/01/02 03:04", L"本文"));
  EXPECT_TRUE(exists(id));
  EXPECT_FALSE(exists(id, &otherBox()));
  EXPECT_FALSE(exists(TestId(2)));
}

TEST_P(BoxTest, RepeatedInsertIsRefusedAndTheFirstRowStays) {
  const MessageId id = TestId(1);
  EXPECT_TRUE(insert(id, 7, L"first", L"2006/01/02 03:04", L"first body"));
  // The second insert reuses the id with a different user, title, date and body; the raw read
  // below shows none of them was written.
  EXPECT_FALSE(insert(id, 8, L"second", L"2007/01/01 00:00", L"second body"));
  RawDb raw(file());
  EXPECT_EQ(raw.rows(std::string("SELECT user_id, title, date_time, body FROM ") + box().table),
            (std::vector<std::vector<std::string>>{{"7", "first", "2006/01/02 03:04", "first body"}}));
}

TEST_P(BoxTest, StoredIdIsTheSixteenByteImage) {
  MessageId id;
  // A worked example of the byte order: the string's first group 01234567 is stored as 67452301,
  // 89ab as AB89 and cdef as EFCD, while the last eight bytes keep their order.
  ASSERT_EQ(MessageIdFromString("0123456789abcdef0123456789abcdef", id), RPC_S_OK);
  // An empty title is stored as text of length zero, not as NULL.
  ASSERT_TRUE(insert(id, 1, L"", L"2006/01/02 03:04", L""));
  RawDb raw(file());
  EXPECT_EQ(raw.rows(std::string("SELECT hex(message_id), typeof(title), length(title) FROM ") + box().table),
            (std::vector<std::vector<std::string>>{{"67452301AB89EFCD0123456789ABCDEF", "text", "0"}}));
}

TEST_P(BoxTest, DeleteRemovesAnArchivedMessageOnce) {
  const MessageId id = TestId(1);
  // Deleting an id that was never stored reports false, as does the second delete of the same id
  // below.
  EXPECT_FALSE(remove(id));  // not archived: nothing to run
  ASSERT_TRUE(insert(id, 7, L"t", L"2006/01/02 03:04", L"b"));
  ASSERT_TRUE(insert(TestId(2), 7, L"t2", L"2006/01/02 03:05", L"b2"));
  EXPECT_TRUE(remove(id));
  EXPECT_FALSE(exists(id));
  EXPECT_TRUE(exists(TestId(2)));
  EXPECT_FALSE(remove(id));
}

TEST_P(BoxTest, WithoutTablesEveryRecordOperationIsFalse) {
  // The archive file is replaced after SetUp opened it, so every call below runs against a
  // database with no tables.
  std::filesystem::remove(file());
  storetest::WriteFile(file(), "");  // an empty file is an empty database
  EXPECT_FALSE(exists(TestId(1)));
  EXPECT_FALSE(insert(TestId(1), 1, L"t", L"2006/01/02 03:04", L"b"));
  EXPECT_FALSE(remove(TestId(1)));
  EXPECT_FALSE(archive.userExists(1));
  EXPECT_FALSE(archive.insertUser(1, L"x"));
}

// Each BoxTest runs once with the inbox operations and once with the outbox ones.
INSTANTIATE_TEST_SUITE_P(Boxes, BoxTest, testing::Values(&kInboxOps, &kOutboxOps), BoxName);

TEST_F(ArchiveTest, FirstNicknameOfAUserStays) {
  EXPECT_FALSE(archive.userExists(42));
  EXPECT_TRUE(archive.insertUser(42, L"はなこ😀"));
  // A repeated user id is refused, and the raw read below still shows the first nickname.
  EXPECT_FALSE(archive.insertUser(42, L"another"));
  EXPECT_TRUE(archive.userExists(42));
  EXPECT_FALSE(archive.userExists(43));
  RawDb raw(file());
  EXPECT_EQ(raw.value("SELECT nickname FROM mixi_users WHERE user_id = 42"), "はなこ😀");
}

}  // namespace
