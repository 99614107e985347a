// pavoke-bench store: the archive's listing, search and insert on 100,000
// messages, each beside the same SELECT run bare through the SQLite C API.
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <list>
#include <stdexcept>
#include <string>

#include "bench/ArchiveGenerator.h"
#include "bench/BenchGroup.h"
#include "platform/TextConvert.h"
#include "store/CMixiArchive.h"
#include "store/CSearchIndex.h"
#include "store/OwnedMessageIds.h"
#include "store/VectorListItems.h"
#include "tests/support/TempDir.h"

namespace {

// The store and bare sides alternate over kRounds rounds, and insert time is measured over
// kInserts new messages.
constexpr int kMessages = 100000;
constexpr int kRounds = 7;
constexpr int kInserts = 1000;

const char16_t kListSql[] =
    u"SELECT message_id,nickname,title,date_time FROM (mixi_inbox INNER JOIN mixi_users ON "
    u"mixi_inbox.user_id = mixi_users.user_id) ORDER BY date_time DESC;";
// The one pattern is bound to both placeholders, so a row matches when either its title or its
// body contains it.
const char16_t kFindSql[] =
    u"SELECT message_id,nickname,title,date_time FROM (mixi_inbox INNER JOIN mixi_users ON "
    u"mixi_inbox.user_id = mixi_users.user_id) WHERE title LIKE ? ESCAPE '\\' OR body LIKE ? ESCAPE '\\' "
    u"ORDER BY date_time DESC;";

// The same SELECT through the C API, reading the same four columns into
// nothing; opens and closes its connection like the archive does. Returns
// the number of rows.
long BareSelect(const std::filesystem::path& file, const char16_t* sql, const std::u16string* pattern) {
  sqlite3* db = nullptr;
  if (sqlite3_open16(file.u16string().c_str(), &db) != SQLITE_OK) throw std::runtime_error("bare open failed");
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare16(db, sql, -1, &stmt, nullptr) != SQLITE_OK) throw std::runtime_error("bare prepare failed");
  if (pattern != nullptr) {
    // sqlite3_bind_text16 takes a length in bytes, so the count of UTF-16 code units is doubled.
    // SQLITE_TRANSIENT makes SQLite copy the pattern before the call returns.
    const int bytes = static_cast<int>(pattern->size() * 2);
    sqlite3_bind_text16(stmt, 1, pattern->data(), bytes, SQLITE_TRANSIENT);
    sqlite3_bind_text16(stmt, 2, pattern->data(), bytes, SQLITE_TRANSIENT);
  }
  long rows = 0;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    // The volatile pointers keep each column fetch, and its conversion to UTF-16, from being
    // optimised away.
    const void* volatile id = sqlite3_column_blob(stmt, 0);
    const void* volatile nickname = sqlite3_column_text16(stmt, 1);
    const void* volatile title = sqlite3_column_text16(stmt, 2);
    const void* volatile dateTime = sqlite3_column_text16(stmt, 3);
    (void)id, (void)nickname, (void)title, (void)dateTime;
    ++rows;
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return rows;
}

struct Timing {
  // Both start at 1e300, so the first real measurement always replaces them.
  double store = 1e300;
  double bare = 1e300;
  size_t storeRows = 0;
  long bareRows = 0;
};

// Alternates the two sides so that both meet the same machine state, and
// keeps the best of each.
template <typename StoreCall>
Timing Compare(StoreCall storeCall, const std::filesystem::path& file, const char16_t* sql,
               const std::u16string* pattern) {
  Timing timing;
  // The containers are fresh for every run, so each store call fills empty ones. storeRows keeps
  // the size from the last run.
  const auto runStore = [&] {
    VectorListItems items;
    OwnedMessageIds ids;
    timing.store = std::min(timing.store, TimeMs([&] { storeCall(items, ids); }));
    timing.storeRows = items.size();
  };
  const auto runBare = [&] {
    timing.bare = std::min(timing.bare, TimeMs([&] { timing.bareRows = BareSelect(file, sql, pattern); }));
  };
  // Even rounds run the store first and odd rounds run the bare read first. Over 7 rounds that is
  // 4 store-first and 3 bare-first.
  for (int round = 0; round < kRounds; ++round) {
    if (round % 2 == 0) {
      runStore();
      runBare();
    } else {
      runBare();
      runStore();
    }
  }
  // A row-count mismatch only warns; the timings are still returned and printed.
  if (timing.storeRows != static_cast<size_t>(timing.bareRows)) {
    std::fprintf(stderr, "warning: store gave %zu rows, bare %ld\n", timing.storeRows, timing.bareRows);
  }
  return timing;
}

void PrintComparison(const char* what, const Timing& timing) {
  std::printf("%s %d: %.1f ms, bare %.1f ms, ratio %.2f\n", what, kMessages, timing.store, timing.bare,
              timing.store / timing.bare);
}

int RunStoreBench(int, char**) {
  TempDir folder;
  const auto file = folder.path() / "mixi_001.db";
  ArchiveGeneratorOptions options;
  options.inboxMessages = kMessages;
  // Progress goes to stderr, so stdout carries only the result lines.
  std::fprintf(stderr, "generating %d messages...\n", kMessages);
  GenerateArchive(file, options);

  // One archive object serves every listing, search and insert below.
  CMixiArchive archive(file.wstring());
  const Timing list = Compare([&](VectorListItems& items, std::list<MessageId*>& ids) { archive.listInbox(&items, ids); },
                              file, kListSql, nullptr);
  PrintComparison("list", list);

  // Wraps the search word in percent signs for LIKE, so it matches anywhere in the title or body.
  std::u16string pattern = u"%";
  pattern += kGeneratedFindWord16;
  pattern += u"%";
  const Timing find = Compare(
      [&](VectorListItems& items, std::list<MessageId*>& ids) { archive.findInbox(&items, ids, kGeneratedFindWord); },
      file, kFindSql, &pattern);
  PrintComparison("find", find);

  // The same search through the side index: built once, then the window's
  // find (which checks the index and uses it) against the design's LIKE.
  const CSearchIndex index(file.wstring());
  // A build that reports failure throws, so the indexed timing is never taken without an index.
  const double buildMs = TimeMs([&] {
    if (!index.Rebuild()) throw std::runtime_error("the index build stopped");
  });
  const double sideMb = static_cast<double>(std::filesystem::file_size(index.fileName())) / (1024.0 * 1024.0);
  std::printf("index build %d: %.1f s, side file %.1f MB\n", kMessages, buildMs / 1000.0, sideMb);
  // The same findInbox call as above, now with the index present. The bare side is still the LIKE
  // scan, so the ratio shows what the index saves.
  const Timing indexed = Compare(
      [&](VectorListItems& items, std::list<MessageId*>& ids) { archive.findInbox(&items, ids, kGeneratedFindWord); },
      file, kFindSql, &pattern);
  std::printf("find %d indexed: %.1f ms, like %.1f ms, ratio %.3f\n", kMessages, indexed.store, indexed.bare,
              indexed.store / indexed.bare);

  const std::wstring body(400, L'本');
  int failed = 0;
  const double insertMs = TimeMs([&] {
    for (int i = 0; i < kInserts; ++i) {
      MessageId id;
      id.Data1 = static_cast<std::uint32_t>(kMessages + 1 + i);
      id.Data2 = 0xFFFF;  // never one of the generated identifiers
      // Senders cycle over the generated users through GeneratedUserId(i % options.users). A
      // failed insert is counted and its time stays in the total.
      if (!archive.insertInboxMessage(id, GeneratedUserId(i % options.users), L"ベンチ insert", L"2015/01/01 00:00",
                                      body)) {
        ++failed;
      }
    }
  });
  if (failed != 0) std::fprintf(stderr, "warning: %d inserts failed\n", failed);
  // The total is divided over all attempts. For example, 850 ms / 1000 gives 0.850 ms per message.
  std::printf("insert: %.3f ms per message\n", insertMs / kInserts);
  return 0;
}

const BenchGroup group("store", &RunStoreBench);

}  // namespace
