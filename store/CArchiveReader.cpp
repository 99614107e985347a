#include "store/CArchiveReader.h"

#include <charconv>
#include <utility>

#include "platform/TextConvert.h"
#include "store/SqliteConnection.h"
#include "store/StoredMessageId.h"

using sqlite3plus::SqliteConnection;
using sqlite3plus::SqliteCursor;
using sqlite3plus::SqliteCursorPtr;
using sqlite3plus::SqliteStatementPtr;

namespace {

std::wstring TableName(CArchiveReader::Box box) {
  return box == CArchiveReader::Box::Inbox ? L"mixi_inbox" : L"mixi_outbox";
}

// The left join keeps a message whose user has no row (the window's inner
// join would hide it, but an export must be complete).
std::wstring WalkStatement(CArchiveReader::Box box, CArchiveReader::Order order, bool withBody) {
  const std::wstring table = TableName(box);
  const std::wstring direction = order == CArchiveReader::Order::OldestFirst ? L"ASC" : L"DESC";
  const std::wstring ordering = order == CArchiveReader::Order::AsStored
                                    ? L""
                                    : L" ORDER BY date_time " + direction + L", message_id " + direction;
  return L"SELECT message_id, " + table + L".user_id, nickname, title, date_time, " +
         (withBody ? L"body" : L"''") + L" FROM " + table + L" LEFT JOIN mixi_users ON " + table +
         L".user_id = mixi_users.user_id" + ordering + L";";
}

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

  WalkResult result;
  Row row;  // reused: its strings keep their capacity from row to row
  std::string scratch;
  while (cursor->next()) {
    if (!ReadStoredId(*cursor, 0, row.id)) {
      ++result.skipped;
      continue;
    }
    row.userId = ReadInt(*cursor, 1, scratch);
    ReadText(*cursor, 2, row.nickname);
    ReadText(*cursor, 3, row.title);
    ReadText(*cursor, 4, row.dateTime);
    ReadText(*cursor, 5, row.body);
    ++result.rows;
    if (!onRow(row)) break;
  }
  return result;
}
