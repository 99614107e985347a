// The read-ahead of the exports: rows pass through a ring of reused batches
// on the reading thread, so every row must come out once, in the walk's
// order, with its own texts (not a longer text's tail left in a reused
// buffer); a failure on either thread must reach the caller, and leaving
// early must not hang.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/CExporter.h"
#include "cli/CRowPrefetcher.h"
#include "platform/TextConvert.h"
#include "store/SqliteException.h"
#include "tests/cli/TestArchive.h"
#include "tests/support/NamedCase.h"
#include "tests/support/ReadFile.h"
#include "tests/support/TempDir.h"

namespace {

using Box = CArchiveReader::Box;
using Order = CArchiveReader::Order;

// More rows than the read-ahead holds, so the reader waits for the caller
// and refills batches already read.
constexpr int kInbox = 600;
constexpr int kOutbox = 70;

std::string Id(int n) {
  char id[33];
  std::snprintf(id, sizeof id, "%032x", n + 1);
  return id;
}

// Texts of many lengths, so a reused buffer that kept a longer text's tail
// would show.
TestMessage Message(Box box, int n) {
  char date[32];
  std::snprintf(date, sizeof date, "2011/01/%02d %02d:%02d", 1 + n / 600, n / 60 % 10, n % 60);
  return {box, Id(n), 1 + n % 5, "nick" + std::to_string(n % 5), "title " + std::to_string(n),
          date, "body " + std::to_string(n) + std::string(static_cast<std::size_t>(n % 7) * 13, 'b')};
}

// What a walk hands out of one row.
struct Seen {
  Box box;
  std::string id, nickname, title, body;
  bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& s, std::ostream* out) { *out << CArchiveReader::BoxName(s.box) << " " << s.title; }

class RowPrefetcherTest : public ::testing::Test {
 protected:
  // Storing hundreds of messages one synced transaction at a time takes
  // seconds: the archive is made once, and each test gets a copy of it.
  static void SetUpTestSuite() {
    s_stored = new TempDir;
    std::vector<TestMessage> all;
    // Stored newest first, as a retrieval stores them: the read must sort.
    for (int n = kInbox - 1; n >= 0; --n) all.push_back(Message(Box::Inbox, n));
    for (int n = kInbox + kOutbox - 1; n >= kInbox; --n) all.push_back(Message(Box::Outbox, n));
    WriteArchive(s_stored->file("mixi_001.db").string(), all);
  }
  static void TearDownTestSuite() {
    delete s_stored;
    s_stored = nullptr;
  }

  void SetUp() override {
    std::filesystem::copy_file(s_stored->file("mixi_001.db"), file());
    for (int n = kInbox - 1; n >= 0; --n) inbox.push_back(Message(Box::Inbox, n));
    for (int n = kInbox + kOutbox - 1; n >= kInbox; --n) outbox.push_back(Message(Box::Outbox, n));
  }

  static inline TempDir* s_stored = nullptr;

  std::string file() const { return dir.file("mixi_001.db").string(); }
  std::wstring archive() const { return platform::NarrowToWide(file()); }

  // The rows `boxes` should give, each box in `order`.
  std::vector<Seen> Expected(const std::vector<Box>& boxes, Order order, bool withBody) const {
    std::vector<Seen> seen;
    for (const Box box : boxes) {
      std::vector<TestMessage> stored = box == Box::Inbox ? inbox : outbox;  // newest first
      if (order == Order::OldestFirst) std::reverse(stored.begin(), stored.end());
      for (const TestMessage& m : stored) seen.push_back({box, m.id, m.nickname, m.title, withBody ? m.body : ""});
    }
    return seen;
  }

  static std::vector<Seen> TakeAll(CRowPrefetcher& rows) {
    std::vector<Seen> seen;
    Box box;
    while (const CArchiveReader::Row* row = rows.Next(box)) {
      std::string id;
      MessageIdToString(row->id, id);
      seen.push_back({box, id, row->nickname, row->title, row->body});
    }
    return seen;
  }

  TempDir dir;
  std::vector<TestMessage> inbox, outbox;  // as stored: newest first
};

struct WalkCase : testcases::NamedCase {
  std::vector<Box> boxes;
  Order order;
  bool withBody;
};

class RowPrefetcherWalkTest : public RowPrefetcherTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(RowPrefetcherWalkTest, EveryRowComesOnceInTheWalksOrderWithItsOwnTexts) {
  const WalkCase& c = GetParam();
  CRowPrefetcher rows(archive(), c.boxes, c.order, c.withBody);
  EXPECT_EQ(TakeAll(rows), Expected(c.boxes, c.order, c.withBody));
  EXPECT_EQ(rows.skipped(), 0u);
  Box box;
  EXPECT_EQ(rows.Next(box), nullptr) << "rows after the end";
}

const WalkCase kWalkCases[] = {
    {"OldestFirst", {Box::Inbox}, Order::OldestFirst, true},
    {"NewestFirst", {Box::Inbox}, Order::NewestFirst, true},
    {"WithoutBodies", {Box::Inbox}, Order::NewestFirst, false},
    {"BoxesInTheGivenOrder", {Box::Outbox, Box::Inbox}, Order::OldestFirst, true},
    {"EmptyBoxList", {}, Order::OldestFirst, true},
};

INSTANTIATE_TEST_SUITE_P(Walks, RowPrefetcherWalkTest, ::testing::ValuesIn(kWalkCases),
                         [](const ::testing::TestParamInfo<WalkCase>& walk) { return walk.param.name; });

void Execute(const std::string& file, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

TEST_F(RowPrefetcherTest, RowWithoutAUsableIdIsSkippedAndCounted) {
  Execute(file(), ("UPDATE mixi_inbox SET message_id = x'0102' WHERE title = '" + Message(Box::Inbox, 300).title +
                   "';").c_str());
  CRowPrefetcher rows(archive(), {Box::Inbox, Box::Outbox}, Order::OldestFirst, true);
  std::vector<Seen> expected = Expected({Box::Inbox, Box::Outbox}, Order::OldestFirst, true);
  expected.erase(expected.begin() + 300);
  EXPECT_EQ(TakeAll(rows), expected);
  EXPECT_EQ(rows.skipped(), 1u);
}

// The outbox cannot be read: the inbox's rows still come, then the failure.
TEST_F(RowPrefetcherTest, ReadFailureReachesTheCallerAfterTheRowsBeforeIt) {
  Execute(file(), "DROP TABLE mixi_outbox;");
  CRowPrefetcher rows(archive(), {Box::Inbox, Box::Outbox}, Order::OldestFirst, true);
  Box box;
  std::size_t read = 0;
  EXPECT_THROW(
      {
        while (rows.Next(box) != nullptr) ++read;
      },
      sqlite3plus::SqliteException);
  EXPECT_EQ(read, static_cast<std::size_t>(kInbox));
}

// The reader is waiting for a free batch when the caller goes: it must stop.
TEST_F(RowPrefetcherTest, LeavingEarlyStopsTheReader) {
  for (int taken : {0, 1, 100}) {
    CRowPrefetcher rows(archive(), {Box::Inbox}, Order::OldestFirst, true);
    Box box;
    for (int n = 0; n < taken; ++n) ASSERT_NE(rows.Next(box), nullptr);
  }
}

// Formatting happens on the caller's thread, between rows: a formatter that
// fails there ends the export with its own exception, and the file is left
// uncommitted.
class FailingFormatter : public CMessageFormatter {
 public:
  std::string_view Format(const CArchiveReader::Row& row, Box) override {
    if (++m_calls > 100) throw std::runtime_error("cannot format");
    m_text = row.title + "\n";
    return m_text;
  }

 private:
  int m_calls = 0;
  std::string m_text;
};

TEST_F(RowPrefetcherTest, FormattingFailureReachesTheCaller) {
  CExportOptions options;
  options.archive = archive();
  options.boxes = {Box::Inbox};
  options.output = dir.file("out.txt");
  {
    COutputFile output(options.output);
    FailingFormatter formatter;
    EXPECT_THROW(CExporter::WriteEachMessage(options, formatter, output), std::runtime_error);
  }
  EXPECT_FALSE(std::filesystem::exists(options.output));
}

}  // namespace
