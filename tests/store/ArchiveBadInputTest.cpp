// Files the archive cannot use as they are: no crash, the expected exception
// or result, and a file the program could not use is never changed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <future>
#include <thread>

#include "store/ConnectionException.h"
#include "store/QueryException.h"
#include "tests/store/ArchiveTestFixture.h"

using sqlite3plus::ConnectionException;
using sqlite3plus::QueryException;
using storetest::FileBytes;
using storetest::RawDb;
using storetest::RunUnprivileged;
using storetest::TestId;

namespace {

// The code of the QueryException that `operation` throws, or -1 for none.
template <typename Operation>
int QueryCode(Operation operation) {
  try {
    operation();
  } catch (const QueryException& e) {
    return e.code();
  }
  return -1;
}

int ListInboxCode(CMixiArchive& archive) {
  return QueryCode([&] {
    Listing listing;
    archive.listInbox(&listing.items, listing.ids);
  });
}

// Makes `path` and every folder above it reachable by others, so the
// unprivileged child can get at the temporary folder.
void MakeReachable(const std::filesystem::path& path) {
  using std::filesystem::perms;
  std::filesystem::permissions(path, perms::others_exec | perms::group_exec, std::filesystem::perm_options::add);
}

// A fresh folder with the archive's file name in it, and the archive most
// cases start from: user 1 and one inbox message of that user.
class ArchiveBadInputTest : public testing::Test {
 protected:
  void Seed(const std::wstring& title) {
    CMixiArchive archive(file.wstring());
    ASSERT_TRUE(archive.open());
    ASSERT_TRUE(archive.insertUser(1, L"u"));
    ASSERT_TRUE(archive.insertInboxMessage(TestId(1), 1, title, L"2006/01/02 03:04", L"b"));
  }

  TempDir dir;
  const std::filesystem::path file = dir.file("mixi_001.db");
};

using ArchiveBusyTest = ArchiveBadInputTest;

TEST_F(ArchiveBadInputTest, FileThatIsNotADatabase) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "These are my notes, not a database. メモ\n";
  storetest::WriteFile(file, text);

  CMixiArchive archive(file.wstring());
  // The existence test fails with "not a database" (26), not 1: the tables
  // count as present, so nothing is created over the file.
  EXPECT_TRUE(archive.open());
  EXPECT_EQ(ListInboxCode(archive), 26);
  EXPECT_FALSE(archive.insertInboxMessage(TestId(1), 1, L"t", L"2006/01/02 03:04", L"b"));
  EXPECT_FALSE(archive.deleteInboxMessage(TestId(1)));
  EXPECT_TRUE(archive.inboxMessageExists(TestId(1)));  // lookups: any code but 1 counts as present
  EXPECT_EQ(FileBytes(file), text);
}

TEST_F(ArchiveBadInputTest, MissingTable) {
  CMixiArchive archive(file.wstring());
  ASSERT_TRUE(archive.open());
  ASSERT_TRUE(archive.insertUser(1, L"u"));
  { RawDb(file).exec("DROP TABLE mixi_inbox;"); }

  EXPECT_EQ(ListInboxCode(archive), 1);
  MessageId latest;
  EXPECT_EQ(QueryCode([&] { archive.latestInboxId(latest); }), 1);
  VectorStrings body;
  EXPECT_EQ(QueryCode([&] { archive.loadInboxBody(TestId(1), &body); }), 1);
  EXPECT_FALSE(archive.inboxMessageExists(TestId(1)));
  EXPECT_FALSE(archive.insertInboxMessage(TestId(1), 1, L"t", L"2006/01/02 03:04", L"b"));
  EXPECT_FALSE(archive.deleteInboxMessage(TestId(1)));
  // The other tables still work.
  EXPECT_TRUE(archive.insertOutboxMessage(TestId(1), 1, L"t", L"2006/01/02 03:04", L"b"));
}

// Exit statuses of the unprivileged checks: 0 = all as expected, others name the
// first check that failed.
TEST_F(ArchiveBadInputTest, ReadOnlyFile) {
  const auto unreadable = dir.file("unreadable.db");
  ASSERT_NO_FATAL_FAILURE(Seed(L"kept"));
  ASSERT_EQ(RawDb(file).exec("DROP TABLE mixi_footprint;"), SQLITE_OK);
  std::filesystem::copy_file(file, unreadable);
  const std::string before = FileBytes(file);
  using std::filesystem::perms;
  std::filesystem::permissions(file, perms::owner_read | perms::group_read | perms::others_read);
  std::filesystem::permissions(unreadable, perms::none);
  MakeReachable(dir.path());

  const int status = RunUnprivileged([&] {
    CMixiArchive archive(file.wstring());
    if (!archive.open()) return 1;  // the failed CREATE of mixi_footprint is dropped
    Listing listing;
    archive.listInbox(&listing.items, listing.ids);
    if (listing.titles() != std::vector<std::string>{"kept"}) return 2;
    if (archive.insertInboxMessage(TestId(2), 1, L"t", L"2006/01/02 03:04", L"b")) return 3;
    if (archive.deleteInboxMessage(TestId(1))) return 4;
    if (archive.insertUser(2, L"v")) return 5;
    if (!archive.inboxMessageExists(TestId(1))) return 6;
    try {
      CMixiArchive(unreadable.wstring()).open();
      return 7;
    } catch (const ConnectionException&) {
    }
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(FileBytes(file), before);
  std::filesystem::permissions(unreadable, perms::owner_read);
  EXPECT_EQ(FileBytes(unreadable), before);
}

TEST_F(ArchiveBadInputTest, ReadOnlyFolder) {
  ASSERT_NO_FATAL_FAILURE(Seed(L"kept"));
  const std::string before = FileBytes(file);
  using std::filesystem::perms;
  // The file itself may be written; the folder may not (no journal, no new file).
  std::filesystem::permissions(file, perms::owner_read | perms::owner_write | perms::group_read |
                                         perms::group_write | perms::others_read | perms::others_write);
  std::filesystem::permissions(dir.path(), perms::owner_read | perms::owner_exec | perms::group_read |
                                               perms::group_exec | perms::others_read | perms::others_exec);

  const int status = RunUnprivileged([&] {
    try {
      CMixiArchive(dir.file("new.db").wstring()).open();
      return 1;
    } catch (const ConnectionException&) {
    }
    CMixiArchive archive(file.wstring());
    if (!archive.open()) return 2;
    Listing listing;
    archive.listInbox(&listing.items, listing.ids);
    if (listing.titles() != std::vector<std::string>{"kept"}) return 3;
    if (archive.insertInboxMessage(TestId(2), 1, L"t", L"2006/01/02 03:04", L"b")) return 4;
    if (archive.deleteInboxMessage(TestId(1))) return 5;
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(std::filesystem::exists(dir.file("new.db")));
  EXPECT_EQ(FileBytes(file), before);
}

// Another connection holds the write lock for a while and then commits: an
// insert waits for it (busy timeout) instead of failing at once.
TEST_F(ArchiveBusyTest, InsertWaitsForALockReleasedInTime) {
  CMixiArchive archive(file.wstring());
  ASSERT_TRUE(archive.open());
  RawDb other(file);
  ASSERT_EQ(other.exec("BEGIN IMMEDIATE; INSERT INTO mixi_users VALUES (5, 'other');"), SQLITE_OK);

  auto insert = std::async(std::launch::async, [&] {
    return archive.insertInboxMessage(TestId(1), 5, L"t", L"2006/01/02 03:04", L"b");
  });
  // Still waiting while the lock is held (without the timeout it would have
  // returned false at once).
  EXPECT_EQ(insert.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  ASSERT_EQ(other.exec("COMMIT;"), SQLITE_OK);
  EXPECT_TRUE(insert.get());
  EXPECT_TRUE(archive.inboxMessageExists(TestId(1)));
  EXPECT_TRUE(archive.userExists(5));
}

// The lock outlives the timeout: writes report that they did not run, the
// lookup keeps its usual answer (present), the listing throws code 5.
TEST_F(ArchiveBusyTest, LockHeldPastTheTimeout) {
  ASSERT_NO_FATAL_FAILURE(Seed(L"t"));
  CMixiArchive archive(file.wstring());
  const std::string before = FileBytes(file);
  RawDb other(file);
  ASSERT_EQ(other.exec("BEGIN EXCLUSIVE;"), SQLITE_OK);

  // All at once, so the test waits out the timeout only once.
  auto insert = std::async(std::launch::async, [&] {
    return archive.insertInboxMessage(TestId(2), 1, L"t", L"2006/01/02 03:04", L"b");
  });
  auto remove = std::async(std::launch::async, [&] { return archive.deleteInboxMessage(TestId(1)); });
  auto lookup = std::async(std::launch::async, [&] { return archive.inboxMessageExists(TestId(3)); });
  auto list = std::async(std::launch::async, [&] { return ListInboxCode(archive); });
  EXPECT_FALSE(insert.get());
  EXPECT_FALSE(remove.get());
  EXPECT_TRUE(lookup.get());
  EXPECT_EQ(list.get(), 5);
  ASSERT_EQ(other.exec("COMMIT;"), SQLITE_OK);

  EXPECT_EQ(FileBytes(file), before);
  EXPECT_TRUE(archive.inboxMessageExists(TestId(1)));
  EXPECT_FALSE(archive.inboxMessageExists(TestId(2)));
}

// Opening an archive while another program holds an exclusive lock: one
// wait of the busy timeout, then a clear failure (not one wait per table).
TEST_F(ArchiveBusyTest, OpeningUnderAHeldLockWaitsOnceThenFails) {
  ASSERT_TRUE(CMixiArchive(file.wstring()).open());
  RawDb other(file);
  ASSERT_EQ(other.exec("BEGIN EXCLUSIVE;"), SQLITE_OK);

  const auto start = std::chrono::steady_clock::now();
  CMixiArchive archive(file.wstring());
  try {
    archive.open();
    ADD_FAILURE() << "open() succeeded under an exclusive lock";
  } catch (const sqlite3plus::QueryException& e) {
    EXPECT_EQ(e.code(), SQLITE_BUSY);
  }
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(4500));
  EXPECT_LT(waited, std::chrono::seconds(9));
  ASSERT_EQ(other.exec("COMMIT;"), SQLITE_OK);
  EXPECT_TRUE(archive.open());
}

// A new archive holds private messages: owner-only whatever the umask; an
// existing one keeps the mode its owner chose.
using ArchivePrivacyTest = ArchiveBadInputTest;

TEST_F(ArchivePrivacyTest, ANewArchiveIsOwnerOnlyAndAnExistingOneKeepsItsMode) {
  const mode_t previous = ::umask(022);
  ASSERT_TRUE(CMixiArchive(file.wstring()).open());
  ::umask(previous);
  EXPECT_EQ(std::filesystem::status(file).permissions(), std::filesystem::perms(0600));

  std::filesystem::permissions(file, std::filesystem::perms(0640));
  CMixiArchive again(file.wstring());
  ASSERT_TRUE(again.open());
  ASSERT_TRUE(again.insertUser(1, L"u"));
  EXPECT_EQ(std::filesystem::status(file).permissions(), std::filesystem::perms(0640));
}

}  // namespace
