#include "store/CArchiveReader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <functional>
#include <set>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/TextConvert.h"
#include "store/SqliteConnection.h"
#include "store/StoredMessageId.h"

using sqlite3plus::SqliteConnection;
using sqlite3plus::SqliteCursor;
using sqlite3plus::SqliteCursorPtr;
using sqlite3plus::SqliteStatementPtr;

namespace {

using Box = CArchiveReader::Box;
using Order = CArchiveReader::Order;
using Row = CArchiveReader::Row;

// The rows of one minute are held back until the minute ends, to be handed
// on in id order. A minute with more rows than this (messages without a
// date, say) is read again on its own instead, so memory stays bounded.
constexpr std::size_t kHeldRows = 256;

std::wstring TableName(Box box) { return box == Box::Inbox ? L"mixi_inbox" : L"mixi_outbox"; }

// The left join keeps a message whose user has no row (the window's inner
// join would hide it, but an export must be complete).
std::wstring SelectFrom(Box box, bool withBody) {
  const std::wstring table = TableName(box);
  return L"SELECT message_id, " + table + L".user_id, nickname, title, date_time, " +
         (withBody ? L"body" : L"''") + L" FROM " + table + L" LEFT JOIN mixi_users ON " + table +
         L".user_id = mixi_users.user_id";
}

// By date only: SQLite would order the messages of one minute by the stored
// image of their ids, whose first fields are written low byte first, which
// is not the order of the ids' hex digits. The walk orders them itself.
std::wstring WalkStatement(Box box, Order order, bool withBody) {
  if (order == Order::AsStored) return SelectFrom(box, withBody) + L";";
  return SelectFrom(box, withBody) + L" ORDER BY date_time " + (order == Order::OldestFirst ? L"ASC;" : L"DESC;");
}

// One minute (its date's stored bytes bound to ?1) in id order: the image's
// bytes taken in the order of the hex digits. Only for a minute too long to
// hold, as it costs SQLite a few expressions per row.
std::wstring MinuteStatement(Box box, bool withBody) {
  return SelectFrom(box, withBody) +
         L" WHERE CAST(date_time AS BLOB) = ?1 ORDER BY substr(message_id, 4, 1), substr(message_id, 3, 1), "
         L"substr(message_id, 2, 1), substr(message_id, 1, 1), substr(message_id, 6, 1), substr(message_id, 5, 1), "
         L"substr(message_id, 8, 1), substr(message_id, 7, 1), substr(message_id, 9);";
}

// Compared field by field, ids sort as their hex digits read.
auto HexOrder(const MessageId& id) { return std::tuple(id.Data1, id.Data2, id.Data3, std::to_array(id.Data4)); }

void ReadText(SqliteCursor& cursor, int column, std::string& out) {
  out.clear();
  platform::AppendUtf16AsNarrow(out, cursor.valueAsStrView(column));
}

// The layer reads columns as text only; SQLite writes an integer column as
// its decimal text. Anything else (a file written by something else) is 0.
int ReadInt(SqliteCursor& cursor, int column, std::string& scratch) {
  ReadText(cursor, column, scratch);
  int value = 0;
  std::from_chars(scratch.data(), scratch.data() + scratch.size(), value);
  return value;
}

// False, with nothing read, when the row's id is unusable.
bool ReadRow(SqliteCursor& cursor, Row& row, std::string& scratch) {
  if (!ReadStoredId(cursor, 0, row.id)) return false;
  row.userId = ReadInt(cursor, 1, scratch);
  ReadText(cursor, 2, row.nickname);
  ReadText(cursor, 3, row.title);
  ReadText(cursor, 4, row.dateTime);
  ReadText(cursor, 5, row.body);
  return true;
}

// A column's bytes exactly as stored (a date's UTF-16 text, which a
// conversion could change), valid until the next read of the row.
std::string_view StoredBytes(SqliteCursor& cursor, int column) {
  const void* bytes = cursor.valueAsBlob(column);
  if (bytes == nullptr) return {};
  return {static_cast<const char*>(bytes), static_cast<std::size_t>(cursor.valueSize(column))};
}

CArchiveReader::WalkResult WalkAsStored(SqliteCursor& cursor, const CArchiveReader::RowHandler& onRow) {
  CArchiveReader::WalkResult result;
  Row row;  // reused: its strings keep their capacity from row to row
  std::string scratch;
  while (cursor.next()) {
    if (!ReadRow(cursor, row, scratch)) {
      ++result.skipped;
      continue;
    }
    ++result.rows;
    if (!onRow(row)) break;
  }
  return result;
}

// Hands on rows that come ordered by date with each minute's rows in id
// order: a minute's rows are held until a row of the next minute comes.
class MinuteOrderedWalk {
 public:
  MinuteOrderedWalk(SqliteConnection& connection, Box box, bool withBody, const CArchiveReader::RowHandler& onRow)
      : m_connection(connection), m_box(box), m_withBody(withBody), m_onRow(onRow) {}

  CArchiveReader::WalkResult Run(SqliteCursor& cursor) {
    while (cursor.next()) {
      if (!Take(cursor)) return m_result;
    }
    HandOnHeld();
    return m_result;
  }

 private:
  // False when the handler wants no more rows.
  bool Take(SqliteCursor& cursor) {
    const std::string_view minute = StoredBytes(cursor, 4);
    if (m_holding && minute != m_minute && !HandOnHeld()) return false;
    if (!m_holding) {
      if (!m_readAgain.empty() && m_readAgain.contains(minute)) return true;  // handed on already
      m_minute.assign(minute);
      m_holding = true;
    }
    if (m_heldCount == kHeldRows) return ReadMinuteAgain();
    if (ReadRow(cursor, m_held[m_heldCount], m_scratch)) {
      ++m_heldCount;
    } else {
      ++m_heldSkipped;
    }
    return true;
  }

  bool HandOnHeld() {
    m_holding = false;
    m_result.skipped += std::exchange(m_heldSkipped, 0);
    m_order.clear();
    const std::size_t count = std::exchange(m_heldCount, 0);
    for (std::size_t i = 0; i < count; ++i) m_order.push_back(&m_held[i]);
    std::sort(m_order.begin(), m_order.end(),
              [](const Row* a, const Row* b) { return HexOrder(a->id) < HexOrder(b->id); });
    for (Row* row : m_order) {
      if (!HandOn(*row)) return false;
    }
    return true;
  }

  // The held rows are dropped and the whole minute is read again on its own,
  // in id order; the main walk then passes over the rest of it.
  bool ReadMinuteAgain() {
    m_holding = false;
    m_heldCount = 0;
    m_heldSkipped = 0;  // the second read counts them
    m_readAgain.insert(m_minute);
    SqliteStatementPtr statement = m_connection.prepare(MinuteStatement(m_box, m_withBody));
    statement->bindBlob(1, m_minute.data(), static_cast<int>(m_minute.size()));
    SqliteCursorPtr cursor = statement->query();
    Row& row = m_held[0];
    while (cursor->next()) {
      if (!ReadRow(*cursor, row, m_scratch)) {
        ++m_result.skipped;
      } else if (!HandOn(row)) {
        return false;
      }
    }
    return true;
  }

  bool HandOn(Row& row) {
    ++m_result.rows;
    return m_onRow(row);
  }

  SqliteConnection& m_connection;
  const Box m_box;
  const bool m_withBody;
  const CArchiveReader::RowHandler& m_onRow;
  CArchiveReader::WalkResult m_result;
  // Reused: their strings keep their capacity from minute to minute.
  std::vector<Row> m_held = std::vector<Row>(kHeldRows);
  std::size_t m_heldCount = 0;
  std::size_t m_heldSkipped = 0;  // the held minute's rows without a usable id
  bool m_holding = false;
  std::string m_minute;  // the held minute's date, its stored bytes
  std::set<std::string, std::less<>> m_readAgain;
  std::vector<Row*> m_order;
  std::string m_scratch;
};

}  // namespace

CArchiveReader::CArchiveReader(std::wstring fileName) : m_fileName(std::move(fileName)) {}

const char* CArchiveReader::BoxName(Box box) { return box == Box::Inbox ? "inbox" : "outbox"; }

CArchiveReader::WalkResult CArchiveReader::forEachStoredRow(Box box, const StoredRowHandler& onRow) const {
  SqliteConnection connection(m_fileName);
  SqliteStatementPtr statement =
      connection.prepare(L"SELECT message_id, user_id, title, date_time, body FROM " + TableName(box) + L";");
  SqliteCursorPtr cursor = statement->query();
  WalkResult result;
  StoredRow row;
  std::string scratch;
  while (cursor->next()) {
    if (!ReadStoredId(*cursor, 0, row.id)) {
      ++result.skipped;
      continue;
    }
    row.userId = ReadInt(*cursor, 1, scratch);
    // SQLite keeps each column's text until the next step: the archive
    // holds UTF-16 text, so no conversion replaces it meanwhile.
    row.title = cursor->valueAsStrView(2);
    row.dateTime = cursor->valueAsStrView(3);
    row.body = cursor->valueAsStrView(4);
    ++result.rows;
    if (!onRow(row)) break;
  }
  return result;
}

std::map<int, std::string> CArchiveReader::nicknames() const {
  SqliteConnection connection(m_fileName);
  SqliteStatementPtr statement = connection.prepare(u"SELECT user_id, nickname FROM mixi_users;");
  SqliteCursorPtr cursor = statement->query();
  std::map<int, std::string> users;
  std::string scratch;
  while (cursor->next()) {
    const int userId = ReadInt(*cursor, 0, scratch);
    ReadText(*cursor, 1, users[userId]);
  }
  return users;
}

CArchiveReader::WalkResult CArchiveReader::forEachMessage(Box box, Order order, bool withBody,
                                                          const RowHandler& onRow) const {
  SqliteConnection connection(m_fileName);
  SqliteStatementPtr statement = connection.prepare(WalkStatement(box, order, withBody));
  SqliteCursorPtr cursor = statement->query();
  if (order == Order::AsStored) return WalkAsStored(*cursor, onRow);
  return MinuteOrderedWalk(connection, box, withBody, onRow).Run(*cursor);
}
