#include "store/CMixiArchive.h"

#include <memory>
#include <utility>

#include <sqlite3.h>

#include "platform/TextConvert.h"
#include "store/CSearchIndex.h"
#include "store/ConnectionException.h"
#include "store/PrivateFile.h"
#include "store/QueryException.h"
#include "store/SearchFold.h"
#include "store/SearchFunction.h"
#include "store/SqliteConnection.h"
#include "store/SqliteTransaction.h"
#include "store/StoredMessageId.h"

using sqlite3plus::QueryException;
using sqlite3plus::SqliteConnection;
using sqlite3plus::SqliteCursor;
using sqlite3plus::SqliteStatement;
using sqlite3plus::SqliteStringA;
using sqlite3plus::SqliteStringW;

const std::wstring ARCHIVE_FILE_NAME = L"mixi_001.db";

namespace {

// The tables in the order open() checks them, with the SQL that created them
// in every archive so far (part of the file format: keep character for character).
struct TableDefinition {
  const wchar_t* name;
  const char16_t* createSql;
};

constexpr TableDefinition kTables[] = {
    {L"mixi_inbox",
     u"CREATE TABLE mixi_inbox ( message_id BLOB primary key, user_id integer not null, title text not null, date_time text not null, body text not null);"},
    {L"mixi_outbox",
     u"CREATE TABLE mixi_outbox ( message_id BLOB primary key, user_id integer not null, title text not null, date_time text not null, body text not null);"},
    {L"mixi_diary",
     u"CREATE TABLE mixi_diary ( diary_id integer primary key, title text not null, date_time text not null, body text not null);"},
    {L"mixi_users", u"CREATE TABLE mixi_users ( user_id integer primary key, nickname text);"},
    {L"mixi_footprint",
     u"CREATE TABLE mixi_footprint ( year integer not null, month integer not null, day integer not null, hour integer not null, time integer not null, user_id integer not null);"},
};

constexpr char16_t kTableExistsSql[] =
    u"SELECT name FROM sqlite_master WHERE type='table' AND name = ? UNION ALL SELECT name FROM sqlite_temp_master WHERE type='table' AND name = ? ORDER BY name;";

constexpr char16_t kUserExistsSql[] = u"SELECT * FROM mixi_users WHERE user_id = ?;";
constexpr char16_t kInsertUserSql[] = u"INSERT INTO mixi_users (user_id, nickname) VALUES (?, ?);";
constexpr char16_t kInboxExistsSql[] = u"SELECT * FROM mixi_inbox WHERE message_id = ?;";
constexpr char16_t kOutboxExistsSql[] = u"SELECT * FROM mixi_outbox WHERE message_id = ?;";
constexpr char16_t kInboxDeleteSql[] = u"DELETE FROM mixi_inbox WHERE message_id = ?;";
constexpr char16_t kOutboxDeleteSql[] = u"DELETE FROM mixi_outbox WHERE message_id = ?;";
constexpr char16_t kInboxStoredTextsSql[] = u"SELECT rowid, title, body FROM mixi_inbox WHERE message_id = ?;";
constexpr char16_t kOutboxStoredTextsSql[] = u"SELECT rowid, title, body FROM mixi_outbox WHERE message_id = ?;";
constexpr char16_t kInboxInsertSql[] =
    u"INSERT INTO mixi_inbox (message_id, user_id, title, date_time, body) VALUES (?, ?, ?, ?, ?);";
constexpr char16_t kOutboxInsertSql[] =
    u"INSERT INTO mixi_outbox (message_id, user_id, title, date_time, body) VALUES (?, ?, ?, ?, ?);";
constexpr char16_t kSetNicknameSql[] = u"UPDATE mixi_users SET nickname = ? WHERE user_id = ?;";
constexpr char16_t kInboxLatestSql[] = u"SELECT message_id FROM mixi_inbox ORDER BY date_time DESC;";
constexpr char16_t kOutboxLatestSql[] = u"SELECT message_id FROM mixi_outbox ORDER BY date_time DESC;";

const std::wstring kInbox = L"mixi_inbox";
const std::wstring kOutbox = L"mixi_outbox";

std::wstring ListingSql(const std::wstring& table, const wchar_t* condition) {
  return L"SELECT message_id,nickname,title,date_time FROM (" + table + L" INNER JOIN mixi_users ON " +
         table + L".user_id = mixi_users.user_id)" + condition + L" ORDER BY date_time DESC;";
}

// The search reads every row: the rule of SearchFold on title and body
// (which finds what the LIKE of "%<text>%" with %, _ and \ escaped finds,
// and the look-alike characters too).
constexpr wchar_t kScanCondition[] = L" WHERE pavoke_contains(title, body, ?1)";

// The search by the index: the rows it names as candidates, decided by the
// same rule. ?1 is the MATCH expression, ?2 the folded filter.
std::wstring IndexedCondition(const std::wstring& table, CSearchIndex::Box box) {
  return L" WHERE " + table + L".rowid IN (" + platform::Utf16ToWide(CSearchIndex::CandidateRowsSql(box, 1)) +
         L") AND pavoke_contains(title, body, ?2)";
}

CSearchIndex::Box SearchBoxOf(const std::wstring& table) {
  return table == L"mixi_outbox" ? CSearchIndex::Box::Outbox : CSearchIndex::Box::Inbox;
}

// A stored row as the search index knows it.
struct StoredTexts {
  std::int64_t rowid = 0;
  std::u16string title;
  std::u16string body;
};

// Runs one message INSERT (`sql`) on `connection`; the new row's row id.
std::int64_t InsertRow(SqliteConnection& connection, const char16_t* sql, const MessageId& id, int userId,
                       const SqliteStringW& title, const std::wstring& dateTime, const SqliteStringW& body) {
  auto statement = connection.prepare(sql);
  BindStoredId(*statement, 1, id);
  statement->bindInt(2, userId);
  statement->bindStr(3, title);
  statement->bindStr(4, SqliteStringW(dateTime));
  statement->bindStr(5, body);
  statement->execute();
  return connection.lastInsertRowid();
}

// The row id and texts of message `id` (by `sql`); false when it has no row.
bool ReadStoredTexts(SqliteConnection& connection, const char16_t* sql, const MessageId& id, StoredTexts& texts) {
  auto statement = connection.prepare(sql);
  BindStoredId(*statement, 1, id);
  auto cursor = statement->query();
  if (!cursor->next()) return false;
  texts = StoredTexts{cursor->valueAsInt64(0), std::u16string(cursor->valueAsStrView(1)),
                      std::u16string(cursor->valueAsStrView(2))};
  return true;
}

// "%<text>%" with LIKE's wildcards and its escape character escaped.
std::wstring SearchPattern(const std::wstring& text) {
  std::wstring pattern = L"%";
  pattern.reserve(text.size() + 2);
  for (const wchar_t c : text) {
    if (c == L'%' || c == L'_' || c == L'\\') pattern += L'\\';
    pattern += c;
  }
  pattern += L'%';
  return pattern;
}

// LIKE measures its pattern in UTF-8, whatever the text encoding of the
// database (the archive's is UTF-16).
bool PatternFits(const std::wstring& pattern) {
  return platform::WideToNarrow(pattern).size() <= CMixiArchive::FilterLimitBytes();
}

// Appends every result row (message_id, nickname, title, date_time) to the
// list and the identifier list. Texts are converted straight from SQLite's
// UTF-16 buffer; a NULL text (a nickname written by another program) is "".
void AddRows(SqliteCursor& cursor, TListItems* items, std::list<MessageId*>& ids) {
  std::string text;
  const auto narrow = [&](int column) -> const std::string& {
    text.clear();
    platform::AppendUtf16AsNarrow(text, cursor.valueAsStrView(column));
    return text;
  };
  while (cursor.next()) {
    MessageId id;
    if (!ReadStoredId(cursor, 0, id)) continue;  // skipped: see listInbox
    TListItem& item = items->Add();
    auto owned = std::make_unique<MessageId>(id);
    ids.push_back(owned.get());
    owned.release();  // the identifier list owns it now
    item.SetData(ids.back());
    item.SetCaption(narrow(1));
    item.AddSubItem(narrow(2));
    item.AddSubItem(narrow(3));
  }
}

}  // namespace

CMixiArchive::CMixiArchive() : m_fileName(ARCHIVE_FILE_NAME) {}

CMixiArchive::CMixiArchive(std::wstring fileName) : m_fileName(std::move(fileName)) {}

// ---- opening -------------------------------------------------------------

bool CMixiArchive::open() {
  CreatePrivateFileIfMissing(m_fileName);
  SqliteConnection connection(m_fileName);
  for (const TableDefinition& table : kTables) createTableIfMissing(connection, table.name, table.createSql);
  return true;
}

void CMixiArchive::createTableIfMissing(SqliteConnection& connection, const std::wstring& name,
                                        const char16_t* createSql) {
  if (tableExists(connection, name)) return;
  try {
    connection.prepare(createSql)->execute();
  } catch (const QueryException&) {
    // Dropped on purpose: the table may have been created a moment ago by the
    // other thread's connection, or the file is read-only. Operations on a
    // table that is really missing report that themselves (code 1).
  }
}

bool CMixiArchive::tableExists(SqliteConnection& connection, const std::wstring& name) {
  try {
    auto statement = connection.prepare(kTableExistsSql);
    const SqliteStringW text(name);
    statement->bindStr(1, text);
    statement->bindStr(2, text);
    auto cursor = statement->query();
    return cursor->next();
  } catch (const QueryException& e) {
    // A lock held past the busy timeout ends the opening at its first wait:
    // the other tables would each wait as long again for the same answer.
    if (e.code() == SQLITE_BUSY || e.code() == SQLITE_LOCKED) throw;
    // Any other failure but a plain statement error (a file that is no
    // database) counts as present, so nothing is created over it.
    return e.code() != SQLITE_ERROR;
  }
}

// ---- records -------------------------------------------------------------

std::string CMixiArchive::lastError() const {
  const std::lock_guard lock(m_errorMutex);
  return m_lastError;
}

void CMixiArchive::noteError(const std::string& text) {
  const std::lock_guard lock(m_errorMutex);
  m_lastError = text;
}

bool CMixiArchive::lookup(const char16_t* sql, const Binder& bind) {
  int code = SQLITE_OK;
  switch (selectRow(sql, bind, code)) {
    case Presence::Present: return true;
    case Presence::Absent: return false;
    case Presence::Failed: break;
  }
  return code != SQLITE_ERROR;
}

Presence CMixiArchive::probe(const char16_t* sql, const Binder& bind) {
  try {
    int code = SQLITE_OK;
    return selectRow(sql, bind, code);
  } catch (const sqlite3plus::ConnectionException& e) {
    noteError(e.message());
    return Presence::Failed;
  }
}

Presence CMixiArchive::selectRow(const char16_t* sql, const Binder& bind, int& code) {
  SqliteConnection connection(m_fileName);
  try {
    auto statement = connection.prepare(sql);
    bind(*statement);
    auto cursor = statement->query();
    return cursor->next() ? Presence::Present : Presence::Absent;
  } catch (const QueryException& e) {
    noteError(e.message());
    code = e.code();
    return Presence::Failed;
  }
}

bool CMixiArchive::write(const char16_t* sql, const Binder& bind) {
  SqliteConnection connection(m_fileName);
  try {
    auto statement = connection.prepare(sql);
    bind(*statement);
    statement->execute();
    return true;
  } catch (const QueryException& e) {
    // Whatever the code, nothing was written or removed: the caller must not
    // act as if it had been (e.g. drop the row of a message still archived).
    noteError(e.message());
    return false;
  }
}

bool CMixiArchive::userExists(int userId) {
  return lookup(kUserExistsSql, [&](SqliteStatement& s) { s.bindInt(1, userId); });
}

bool CMixiArchive::insertUser(int userId, const std::wstring& nickname) {
  return write(kInsertUserSql, [&](SqliteStatement& s) {
    s.bindInt(1, userId);
    s.bindStr(2, SqliteStringW(nickname));
  });
}

Presence CMixiArchive::probeUser(int userId) {
  return probe(kUserExistsSql, [&](SqliteStatement& s) { s.bindInt(1, userId); });
}

Presence CMixiArchive::probeInboxMessage(const MessageId& id) {
  return probe(kInboxExistsSql, [&](SqliteStatement& s) { BindStoredId(s, 1, id); });
}

Presence CMixiArchive::probeOutboxMessage(const MessageId& id) {
  return probe(kOutboxExistsSql, [&](SqliteStatement& s) { BindStoredId(s, 1, id); });
}

bool CMixiArchive::inboxMessageExists(const MessageId& id) {
  return lookup(kInboxExistsSql, [&](SqliteStatement& s) { BindStoredId(s, 1, id); });
}

bool CMixiArchive::outboxMessageExists(const MessageId& id) {
  return lookup(kOutboxExistsSql, [&](SqliteStatement& s) { BindStoredId(s, 1, id); });
}

bool CMixiArchive::insertMessage(const char16_t* sql, const MessageId& id, int userId, const std::wstring& title,
                                 const std::wstring& dateTime, const std::wstring& body) {
  const SqliteStringW storedTitle(title);
  const SqliteStringW storedBody(body);
  SqliteConnection connection(m_fileName);
  std::int64_t rowid = 0;
  try {
    rowid = InsertRow(connection, sql, id, userId, storedTitle, dateTime, storedBody);
  } catch (const QueryException& e) {
    noteError(e.message());
    return false;
  }
  // The message is stored; the search index follows it as far as it can.
  const auto box = sql == kOutboxInsertSql ? CSearchIndex::Box::Outbox : CSearchIndex::Box::Inbox;
  CSearchIndex(m_fileName).Added(box, rowid, storedTitle, storedBody);
  return true;
}

bool CMixiArchive::insertInboxMessage(const MessageId& id, int userId, const std::wstring& title,
                                      const std::wstring& dateTime, const std::wstring& body) {
  return insertMessage(kInboxInsertSql, id, userId, title, dateTime, body);
}

bool CMixiArchive::insertOutboxMessage(const MessageId& id, int userId, const std::wstring& title,
                                       const std::wstring& dateTime, const std::wstring& body) {
  return insertMessage(kOutboxInsertSql, id, userId, title, dateTime, body);
}

bool CMixiArchive::deleteMessage(const char16_t* existsSql, const char16_t* deleteSql, const MessageId& id) {
  const Binder bindId = [&](SqliteStatement& s) { BindStoredId(s, 1, id); };
  if (!lookup(existsSql, bindId)) return false;
  const CSearchIndex index(m_fileName);
  if (!index.Present()) return write(deleteSql, bindId);

  // The index forgets a row only by its texts: read them in the same
  // transaction as the delete.
  const bool outbox = deleteSql == kOutboxDeleteSql;
  StoredTexts stored;
  bool hadRow = false;
  SqliteConnection connection(m_fileName);
  try {
    sqlite3plus::SqliteTransaction transaction(connection);
    hadRow = ReadStoredTexts(connection, outbox ? kOutboxStoredTextsSql : kInboxStoredTextsSql, id, stored);
    auto statement = connection.prepare(deleteSql);
    bindId(*statement);
    statement->execute();
    transaction.commit();
  } catch (const QueryException& e) {
    noteError(e.message());
    return false;
  }
  if (hadRow) {
    index.Removed(outbox ? CSearchIndex::Box::Outbox : CSearchIndex::Box::Inbox, stored.rowid, stored.title,
                  stored.body);
  }
  return true;
}

bool CMixiArchive::deleteInboxMessage(const MessageId& id) {
  return deleteMessage(kInboxExistsSql, kInboxDeleteSql, id);
}

bool CMixiArchive::deleteOutboxMessage(const MessageId& id) {
  return deleteMessage(kOutboxExistsSql, kOutboxDeleteSql, id);
}

bool CMixiArchive::replaceMessage(const char16_t* deleteSql, const char16_t* insertSql, const MessageId& id,
                                  int userId, const std::wstring& title, const std::wstring& dateTime,
                                  const std::wstring& body) {
  const bool outbox = deleteSql == kOutboxDeleteSql;
  const CSearchIndex index(m_fileName);
  const SqliteStringW storedTitle(title);
  const SqliteStringW storedBody(body);
  StoredTexts old;
  bool hadRow = false;
  std::int64_t newRowid = 0;
  SqliteConnection connection(m_fileName);
  try {
    sqlite3plus::SqliteTransaction transaction(connection);
    if (index.Present()) {
      hadRow = ReadStoredTexts(connection, outbox ? kOutboxStoredTextsSql : kInboxStoredTextsSql, id, old);
    }
    auto remove = connection.prepare(deleteSql);
    BindStoredId(*remove, 1, id);
    remove->execute();
    // A message deleted meanwhile stays deleted.
    auto changes = connection.prepare(u"SELECT changes();");
    auto counted = changes->query();
    if (!counted->next() || counted->valueAsInt(0) != 1) return false;
    newRowid = InsertRow(connection, insertSql, id, userId, storedTitle, dateTime, storedBody);
    transaction.commit();
  } catch (const QueryException& e) {
    noteError(e.message());
    return false;
  }
  const auto box = outbox ? CSearchIndex::Box::Outbox : CSearchIndex::Box::Inbox;
  if (hadRow) index.Removed(box, old.rowid, old.title, old.body);
  if (index.Present()) index.Added(box, newRowid, storedTitle, storedBody);
  return true;
}

bool CMixiArchive::replaceInboxMessage(const MessageId& id, int userId, const std::wstring& title,
                                       const std::wstring& dateTime, const std::wstring& body) {
  return replaceMessage(kInboxDeleteSql, kInboxInsertSql, id, userId, title, dateTime, body);
}

bool CMixiArchive::replaceOutboxMessage(const MessageId& id, int userId, const std::wstring& title,
                                        const std::wstring& dateTime, const std::wstring& body) {
  return replaceMessage(kOutboxDeleteSql, kOutboxInsertSql, id, userId, title, dateTime, body);
}

bool CMixiArchive::setNickname(int userId, const std::wstring& nickname) {
  return write(kSetNicknameSql, [&](SqliteStatement& s) {
    s.bindStr(1, SqliteStringW(nickname));
    s.bindInt(2, userId);
  });
}

// ---- listing, search, body, newest identifier ----------------------------

bool CMixiArchive::listBox(TListItems* items, std::list<MessageId*>& ids, const std::wstring& table) {
  SqliteConnection connection(m_fileName);
  auto statement = connection.prepare(ListingSql(table, L""));
  auto cursor = statement->query();
  AddRows(*cursor, items, ids);
  return true;
}

bool CMixiArchive::findInBox(TListItems* items, std::list<MessageId*>& ids, const std::wstring& table,
                             const std::wstring& text) {
  // SQLite would fail the design's LIKE with an error that reads like a
  // damaged archive; the same texts are refused here, so that the search
  // takes exactly the texts it always took.
  if (!PatternFits(SearchPattern(text))) throw FilterTooLong();
  const std::u16string filter = FoldForSearch(SqliteStringW(text));
  SqliteConnection connection(m_fileName);
  AddSearchFunction(connection);
  const CSearchIndex::Box box = SearchBoxOf(table);
  const bool indexed = CSearchIndex::Serves(filter) && CSearchIndex(m_fileName).AttachInStep(connection, box);
  auto statement = connection.prepare(ListingSql(table, indexed ? IndexedCondition(table, box).c_str() : kScanCondition));
  if (indexed) {
    statement->bindStr(1, std::u16string_view(CSearchIndex::MatchExpression(filter)));
    statement->bindStr(2, std::u16string_view(filter));
  } else {
    statement->bindStr(1, std::u16string_view(filter));
  }
  auto cursor = statement->query();
  AddRows(*cursor, items, ids);
  return true;
}

bool CMixiArchive::loadBody(const MessageId& id, TStrings* lines, const std::wstring& table) {
  SqliteConnection connection(m_fileName);
  auto statement = connection.prepare(L"SELECT body FROM " + table + L" WHERE message_id =?;");
  BindStoredId(*statement, 1, id);
  auto cursor = statement->query();
  if (cursor->next()) lines->SetText(SqliteStringA(cursor->valueAsStr(0)));
  return true;
}

bool CMixiArchive::latestId(MessageId& out, const char16_t* sql) {
  SqliteConnection connection(m_fileName);
  auto statement = connection.prepare(sql);
  auto cursor = statement->query();
  // Normally only the first row is read; a malformed identifier is passed
  // over like in the listings, so the next newest one is given instead.
  while (cursor->next()) {
    if (ReadStoredId(*cursor, 0, out)) return true;
  }
  return false;
}

bool CMixiArchive::listInbox(TListItems* items, std::list<MessageId*>& ids) { return listBox(items, ids, kInbox); }
bool CMixiArchive::listOutbox(TListItems* items, std::list<MessageId*>& ids) { return listBox(items, ids, kOutbox); }

bool CMixiArchive::findInbox(TListItems* items, std::list<MessageId*>& ids, const std::wstring& text) {
  return findInBox(items, ids, kInbox, text);
}
bool CMixiArchive::findOutbox(TListItems* items, std::list<MessageId*>& ids, const std::wstring& text) {
  return findInBox(items, ids, kOutbox, text);
}

bool CMixiArchive::FilterFits(const std::wstring& text) { return PatternFits(SearchPattern(text)); }

std::size_t CMixiArchive::FilterLimitBytes() {
  // The limit of a new connection is the library's own; no connection of the
  // program changes it.
  static const std::size_t limit = [] {
    sqlite3* db = nullptr;
    int bytes = 0;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
      bytes = sqlite3_limit(db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1);
    }
    sqlite3_close(db);
    return bytes > 0 ? static_cast<std::size_t>(bytes) : std::size_t{50000};
  }();
  return limit;
}

bool CMixiArchive::loadInboxBody(const MessageId& id, TStrings* lines) { return loadBody(id, lines, kInbox); }
bool CMixiArchive::loadOutboxBody(const MessageId& id, TStrings* lines) { return loadBody(id, lines, kOutbox); }

bool CMixiArchive::latestInboxId(MessageId& out) { return latestId(out, kInboxLatestSql); }
bool CMixiArchive::latestOutboxId(MessageId& out) { return latestId(out, kOutboxLatestSql); }
