/*
 * Steps a borrowed statement and reads the current row's columns, checking each index against the
 * count taken at construction.
 */
#include "store/SqliteCursor.h"

#include <sqlite3.h>

#include "store/OutOfBoundsException.h"
#include "store/SqliteError.h"

namespace sqlite3plus {

// The column count is read once, before any step.
SqliteCursor::SqliteCursor(sqlite3_stmt* statement, sqlite3* connection)
    : columnCount(sqlite3_column_count(statement)), db(connection), stmt(statement) {}

bool SqliteCursor::next() {
  const int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) {
    ++rowCount;
    return true;
  }
  if (rc == SQLITE_DONE) {
    eof = true;
    return false;
  }
  // An OK step ends the walk without marking eof.
  if (rc == SQLITE_OK) return false;
  // The statement is reset first so the thrown message carries SQLite's precise text.
  ThrowStepError(db, stmt, rc);
}

void SqliteCursor::checkIndex(int index, const char* accessor) const {
  if (index < 0 || index >= columnCount) throw OutOfBoundsException(accessor);
}

const void* SqliteCursor::valueAsBlob(int index) {
  checkIndex(index, "valueAsBlob");
  return sqlite3_column_blob(stmt, index);
}

SqliteStringW SqliteCursor::valueAsStr(int index) {
  checkIndex(index, "valueAsStr");
  return SqliteStringW(static_cast<const char16_t*>(sqlite3_column_text16(stmt, index)));
}

int SqliteCursor::valueAsInt(int index) {
  checkIndex(index, "valueAsInt");
  return sqlite3_column_int(stmt, index);
}

long long SqliteCursor::valueAsInt64(int index) {
  checkIndex(index, "valueAsInt64");
  return sqlite3_column_int64(stmt, index);
}

int SqliteCursor::valueSize(int index) {
  checkIndex(index, "valueSize");
  return sqlite3_column_bytes(stmt, index);
}

std::u16string_view SqliteCursor::valueAsStrView(int index) {
  // Reports the same accessor name as valueAsStr.
  checkIndex(index, "valueAsStr");
  const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(stmt, index));
  if (text == nullptr) return {};
  // text16 comes before bytes16 so the byte count is that of the UTF-16 form just produced.
  const std::u16string_view whole(text, static_cast<size_t>(sqlite3_column_bytes16(stmt, index)) / 2);
  // With no NUL, find gives npos and substr keeps the whole text.
  return whole.substr(0, whole.find(u'\0'));
}

}  // namespace sqlite3plus
