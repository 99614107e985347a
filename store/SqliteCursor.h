#pragma once
// Forward-only walk over a statement's result rows. Borrows the statement:
// a cursor must not outlive the SqliteStatement it came from.
#include <string_view>

#include "store/SqliteSmartPtr.h"
#include "store/SqliteStringT.h"

struct sqlite3;
struct sqlite3_stmt;

namespace sqlite3plus {

class SqliteCursor {
 public:
  SqliteCursor(sqlite3_stmt* stmt, sqlite3* db);
  SqliteCursor(const SqliteCursor&) = delete;
  SqliteCursor& operator=(const SqliteCursor&) = delete;
  virtual ~SqliteCursor() = default;  // the statement owns everything

  // Steps once: true when a row is current, false when the result is done.
  // Throws QueryException for any other step result.
  bool next();

  // The current row's column `index` (from 0). Both throw
  // OutOfBoundsException ("valueAsBlob" / "valueAsStr") for an index outside
  // the result's columns. A NULL value gives a null pointer / an empty text.
  // The blob pointer is valid until the next step.
  const void* valueAsBlob(int index);
  SqliteStringW valueAsStr(int index);
  // The column as an integer (NULL gives 0).
  int valueAsInt(int index);
  long long valueAsInt64(int index);
  // Bytes of column `index` as valueAsBlob gave it; call after valueAsBlob.
  int valueSize(int index);
  // The column's UTF-16 text without a copy, up to its first NUL, valid until
  // the next step (the listings' hot path uses it instead of valueAsStr).
  std::u16string_view valueAsStrView(int index);

  bool isEof() const { return eof; }
  int rows() const { return rowCount; }
  int columns() const { return columnCount; }

 private:
  void checkIndex(int index, const char* accessor) const;

  bool eof = false;
  int rowCount = 0;
  int columnCount = 0;
  sqlite3* db;
  sqlite3_stmt* stmt;
};

using SqliteCursorPtr = SqliteSmartPtr<SqliteCursor>;

}  // namespace sqlite3plus
