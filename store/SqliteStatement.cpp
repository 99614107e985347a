#include "store/SqliteStatement.h"

#include <climits>
#include <utility>

#include <sqlite3.h>

#include "store/QueryException.h"
#include "store/SqliteError.h"

namespace sqlite3plus {

SqliteStatement::SqliteStatement(sqlite3_stmt* statement, sqlite3* connection) : stmt(statement), db(connection) {}

SqliteStatement::~SqliteStatement() {
  if (stmt != nullptr) sqlite3_finalize(stmt);
}

void SqliteStatement::check(int rc) {
  if (rc != SQLITE_OK) ThrowQueryError(db, rc);
}

void SqliteStatement::bindBlob(int index, const void* data, int size) {
  check(sqlite3_bind_blob(stmt, index, data, size, SQLITE_TRANSIENT));
}

void SqliteStatement::bindInt(int index, int value) {
  check(sqlite3_bind_int(stmt, index, value));
}

void SqliteStatement::bindInt64(int index, long long value) {
  check(sqlite3_bind_int64(stmt, index, value));
}

void SqliteStatement::bindStr(int index, const SqliteStringW& text) { bindStr(index, std::u16string_view(text)); }

void SqliteStatement::bindStr(int index, std::u16string_view text) {
  // The byte count is an int: refuse a text SQLite could not be told about
  // rather than bind a truncated or negative length.
  if (text.size() > static_cast<size_t>(INT_MAX / 2)) {
    throw QueryException("string or blob too big", SQLITE_TOOBIG);
  }
  check(sqlite3_bind_text16(stmt, index, text.data(), static_cast<int>(text.size() * 2), SQLITE_TRANSIENT));
}

void SqliteStatement::execute() {
  const int rc = sqlite3_step(stmt);
  if (rc != SQLITE_DONE && rc != SQLITE_ROW && rc != SQLITE_OK) ThrowStepError(db, stmt, rc);
}

void SqliteStatement::reset() {
  // The result of the last step was reported by that step already.
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
}

SqliteCursorPtr SqliteStatement::query() {
  return SqliteCursorPtr(new SqliteCursor(stmt, db));
}

}  // namespace sqlite3plus
