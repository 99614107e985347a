// The order of the exports: each box by date, and the messages of one
// minute by id as its 32 hex digits read, lowest first, in every format and
// whichever way the dates run. The archive stores an id's first fields low
// byte first, so SQLite alone would order such messages otherwise; the ids
// here are chosen so that the two orders differ. A minute longer than the
// reader holds at once (messages without a date, say) takes another way
// through the reader, which must give the same order, every message once.
#include <gmime/gmime.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "cli/CExporter.h"
#include "cli/GMimeInit.h"
#include "cli/GObjectPtr.h"
#include "platform/TextConvert.h"
#include "tests/cli/TestArchive.h"
#include "tests/support/NamedCase.h"
#include "tests/support/ReadFile.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using Box = CArchiveReader::Box;
using Order = CArchiveReader::Order;

namespace {

// More than the reader holds of one minute.
constexpr int kLongMinute = 300;

// Distinct ids whose stored images sort otherwise than their hex digits.
std::string ScrambledId(unsigned n) {
  char id[33];
  std::snprintf(id, sizeof id, "%08x%04x%04x%016x", (n + 1) * 2654435761u, ((n + 1) * 40503u) & 0xffff, n & 0xffff,
                n + 1);
  return id;
}

struct StoredRow {
  Box box;
  std::string id;    // 32 hex digits, or "" for a row with an unusable id
  std::string date;  // as stored
};

void Check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
}

// An archive made by the store, its rows added in one transaction (storing
// hundreds of messages one synced transaction at a time takes seconds).
// A row without an id gets a 3-byte message_id, as a file written by
// something else might hold.
void WriteRows(const fs::path& file, const std::vector<StoredRow>& rows) {
  WriteArchive(file.string(), {{Box::Inbox, ScrambledId(9999), 5, "ann", "user row", "2001/01/01 00:00", "x"}});
  sqlite3* db = nullptr;
  Check(sqlite3_open(file.c_str(), &db), db);
  Check(sqlite3_exec(db, "DELETE FROM mixi_inbox; BEGIN;", nullptr, nullptr, nullptr), db);
  unsigned bad = 0;
  for (const StoredRow& row : rows) {
    const std::string sql = std::string("INSERT INTO ") + (row.box == Box::Inbox ? "mixi_inbox" : "mixi_outbox") +
                            " (message_id, user_id, title, date_time, body) VALUES (?, 5, ?, ?, 'body');";
    sqlite3_stmt* statement = nullptr;
    Check(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), db);
    const MessageIdImage image = ToImage(IdOf(row.id));
    const unsigned char badId[3] = {static_cast<unsigned char>(bad), static_cast<unsigned char>(bad >> 8), 0xee};
    if (row.id.empty()) {
      sqlite3_bind_blob(statement, 1, badId, sizeof badId, SQLITE_TRANSIENT);
      ++bad;
    } else {
      sqlite3_bind_blob(statement, 1, image.data(), static_cast<int>(image.size()), SQLITE_TRANSIENT);
    }
    sqlite3_bind_text(statement, 2, ("title " + row.id).c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 3, row.date.c_str(), -1, SQLITE_TRANSIENT);
    Check(sqlite3_step(statement), db);
    sqlite3_finalize(statement);
  }
  Check(sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr), db);
  sqlite3_close(db);
}

// A box's ids in the order the exports promise: by date, either way, and by
// id within a minute.
std::vector<std::string> ExpectedIds(const std::vector<StoredRow>& rows, Box box, Order order) {
  std::vector<StoredRow> inBox;
  std::copy_if(rows.begin(), rows.end(), std::back_inserter(inBox),
               [&](const StoredRow& row) { return row.box == box && !row.id.empty(); });
  std::sort(inBox.begin(), inBox.end(), [&](const StoredRow& a, const StoredRow& b) {
    if (a.date != b.date) return order == Order::OldestFirst ? a.date < b.date : a.date > b.date;
    return a.id < b.id;
  });
  std::vector<std::string> ids;
  for (const StoredRow& row : inBox) ids.push_back(row.id);
  return ids;
}

// The order the archive stores the ids in, to make sure a fixture shows the
// fault it is there for.
bool ImageOrderDiffers(std::vector<std::string> ids) {
  std::sort(ids.begin(), ids.end());
  return !std::is_sorted(ids.begin(), ids.end(), [](const std::string& a, const std::string& b) {
    return ToImage(IdOf(a)) < ToImage(IdOf(b));
  });
}

// --- the reader ----------------------------------------------------------------

struct MinuteCase : testcases::NamedCase {
  int rows;          // messages in the shared minute
  const char* date;  // of the shared minute
  int unusable;      // rows of that minute without a usable id
};

const MinuteCase kMinutes[] = {
    {{"FewInOneMinute"}, 5, "2010/05/05 10:10", 1},
    {{"AsManyAsAreHeld"}, 256, "2010/05/05 10:10", 0},
    {{"MoreThanAreHeld"}, 257, "2010/05/05 10:10", 2},
    {{"LongMinute"}, kLongMinute, "2010/05/05 10:10", 3},
    {{"ManyWithoutADate"}, kLongMinute, "", 3},
};

class ArchiveReaderOrderTest : public ::testing::TestWithParam<MinuteCase> {
 protected:
  void SetUp() override {
    const MinuteCase& c = GetParam();
    unsigned n = 0;
    // Minutes before and after the shared one, a pair of them sharing one.
    for (const char* date : {"2010/05/05 10:09", "2010/05/05 10:11", "2010/05/05 10:11", "2009/12/31 23:59"}) {
      rows.push_back({Box::Inbox, ScrambledId(n++), date});
    }
    for (int i = 0; i < c.rows; ++i) rows.push_back({Box::Inbox, ScrambledId(n++), c.date});
    for (int i = 0; i < c.unusable; ++i) rows.insert(rows.begin() + 3 + i * 2, {Box::Inbox, "", c.date});
    // Stored in an order of their own, as a retrieval stores them.
    std::reverse(rows.begin(), rows.end());
    WriteRows(file(), rows);
  }

  fs::path file() const { return dir.file("mixi_001.db"); }

  std::vector<std::string> Walk(Order order, CArchiveReader::WalkResult& result, std::size_t stopAfter = SIZE_MAX) {
    std::vector<std::string> ids;
    result = CArchiveReader(platform::NarrowToWide(file().string()))
                 .forEachMessage(Box::Inbox, order, true, [&](CArchiveReader::Row& row) {
                   std::string id;
                   MessageIdToString(row.id, id);
                   ids.push_back(id);
                   EXPECT_EQ(row.title, "title " + id);
                   return ids.size() < stopAfter;
                 });
    return ids;
  }

  TempDir dir;
  std::vector<StoredRow> rows;
};

TEST_P(ArchiveReaderOrderTest, EveryMessageOnceByDateThenId) {
  ASSERT_TRUE(ImageOrderDiffers(ExpectedIds(rows, Box::Inbox, Order::OldestFirst)));
  for (const Order order : {Order::OldestFirst, Order::NewestFirst}) {
    SCOPED_TRACE(order == Order::OldestFirst ? "oldest first" : "newest first");
    CArchiveReader::WalkResult result;
    const std::vector<std::string> ids = Walk(order, result);
    EXPECT_EQ(ids, ExpectedIds(rows, Box::Inbox, order));
    EXPECT_EQ(result.rows, ids.size());
    EXPECT_EQ(result.skipped, static_cast<std::size_t>(GetParam().unusable));
  }
}

TEST_P(ArchiveReaderOrderTest, StopsWhereTheHandlerSays) {
  const std::vector<std::string> all = ExpectedIds(rows, Box::Inbox, Order::OldestFirst);
  for (const std::size_t stop : {std::size_t{1}, std::size_t{4}, all.size() - 1}) {
    SCOPED_TRACE(stop);
    CArchiveReader::WalkResult result;
    const std::vector<std::string> ids = Walk(Order::OldestFirst, result, stop);
    EXPECT_EQ(ids, std::vector<std::string>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(stop)));
    EXPECT_EQ(result.rows, stop);
  }
}

INSTANTIATE_TEST_SUITE_P(Minutes, ArchiveReaderOrderTest, ::testing::ValuesIn(kMinutes),
                         [](const ::testing::TestParamInfo<MinuteCase>& param) { return param.param.name; });

// --- every format ----------------------------------------------------------------

std::vector<std::string> IdsInJsonLines(const fs::path& output) {
  std::vector<std::string> ids;
  std::istringstream lines(ReadFile(output));
  for (std::string line; std::getline(lines, line);) ids.push_back(nlohmann::json::parse(line).at("id"));
  return ids;
}

std::vector<std::string> IdsInMbox(const fs::path& output) {
  const std::string bytes = ReadFile(output);
  GObjectPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
  GObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
  g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MBOX);
  std::vector<std::string> ids;
  while (!g_mime_parser_eos(parser.get())) {
    GObjectPtr<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), nullptr));
    if (!message) break;
    const std::string id = g_mime_message_get_message_id(message.get());
    ids.push_back(id.substr(0, id.find('@')));
  }
  return ids;
}

std::vector<std::string> IdsInHtml(const fs::path& output) {
  const std::string html = ReadFile(output);
  const std::string open = "<article id=\"";
  std::vector<std::string> ids;
  for (std::size_t at = html.find(open); at != std::string::npos; at = html.find(open, at + 1)) {
    const std::string anchor = html.substr(at + open.size(), html.find('"', at + open.size()) - at - open.size());
    ids.push_back(anchor.substr(anchor.find('-') + 1));
  }
  return ids;
}

// The order a mail program that sorts a Maildir's files by name sees.
std::vector<std::string> IdsInMaildir(const fs::path& output) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(output / "cur")) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  std::vector<std::string> ids;
  for (const std::string& name : names) ids.push_back(name.substr(name.find('-') + 1, 32));
  return ids;
}

struct FormatCase : testcases::NamedCase {
  ExportFormat format;
  Order order;
  std::vector<std::string> (*read)(const fs::path& output);
};

const FormatCase kFormats[] = {
    {{"Mbox"}, ExportFormat::Mbox, Order::OldestFirst, &IdsInMbox},
    {{"JsonLines"}, ExportFormat::JsonLines, Order::OldestFirst, &IdsInJsonLines},
    {{"Html"}, ExportFormat::Html, Order::NewestFirst, &IdsInHtml},
    {{"Maildir"}, ExportFormat::Maildir, Order::OldestFirst, &IdsInMaildir},
};

class ExportOrderTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ExportOrderTest, MessagesOfOneMinuteComeInIdOrder) {
  const FormatCase& c = GetParam();
  GMimeInit::Ensure();
  TempDir dir;
  // Two boxes, each with a short shared minute, messages without a date and
  // (in the inbox) a minute too long to hold.
  std::vector<StoredRow> rows;
  unsigned n = 0;
  for (int i = 0; i < 6; ++i) rows.push_back({Box::Inbox, ScrambledId(n++), "2007/07/07 07:07"});
  for (int i = 0; i < kLongMinute; ++i) rows.push_back({Box::Inbox, ScrambledId(n++), "2007/07/08 00:00"});
  for (int i = 0; i < 4; ++i) rows.push_back({Box::Inbox, ScrambledId(n++), ""});
  for (int i = 0; i < 5; ++i) rows.push_back({Box::Outbox, ScrambledId(n++), "2008/01/01 12:00"});
  for (int i = 0; i < 3; ++i) rows.push_back({Box::Outbox, ScrambledId(n++), ""});
  rows.push_back({Box::Outbox, ScrambledId(n++), "2008/01/01 11:59"});
  std::reverse(rows.begin(), rows.end());
  WriteRows(dir.file("mixi_001.db"), rows);

  CExportOptions options;
  options.archive = platform::NarrowToWide(dir.file("mixi_001.db").string());
  options.format = c.format;
  options.output = dir.file("out");
  options.boxes = {Box::Inbox, Box::Outbox};
  ASSERT_EQ(CExporter::Run(options).messages, rows.size());

  std::vector<std::string> expected;
  for (const Box box : options.boxes) {
    const std::vector<std::string> ids = ExpectedIds(rows, box, c.order);
    ASSERT_TRUE(ImageOrderDiffers(ids));
    expected.insert(expected.end(), ids.begin(), ids.end());
  }
  if (c.format == ExportFormat::Maildir) {
    // Names begin with the Unix time (0 without a date), then the box.
    std::vector<std::string> inbox = ExpectedIds(rows, Box::Inbox, c.order);
    std::vector<std::string> outbox = ExpectedIds(rows, Box::Outbox, c.order);
    // Each box's messages without a date come first, in id order.
    expected = {inbox.begin(), inbox.begin() + 4};
    expected.insert(expected.end(), outbox.begin(), outbox.begin() + 3);
    expected.insert(expected.end(), inbox.begin() + 4, inbox.end());
    expected.insert(expected.end(), outbox.begin() + 3, outbox.end());
  }
  EXPECT_EQ(c.read(options.output), expected);
}

INSTANTIATE_TEST_SUITE_P(Formats, ExportOrderTest, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<FormatCase>& param) { return param.param.name; });

}  // namespace
