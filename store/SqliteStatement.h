#pragma once
// One prepared statement, used once: bind, then execute() or query().
// Owns its sqlite3_stmt; must not outlive the connection that prepared it.
#include "store/SqliteCursor.h"
#include "store/SqliteSmartPtr.h"
#include "store/SqliteStringT.h"

struct sqlite3;
struct sqlite3_stmt;

namespace sqlite3plus {

class SqliteStatement {
 public:
  SqliteStatement(sqlite3_stmt* statement, sqlite3* connection);
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;
  virtual ~SqliteStatement();

  // Parameter indexes start at 1. SQLite copies every value during the call.
  // Each throws QueryException when SQLite refuses the binding.
  void bindBlob(int index, const void* data, int size);
  void bindInt(int index, int value);
  void bindInt64(int index, long long value);
  // Binds UTF-16 text of 2 × text.size() bytes; "" binds an empty text, not NULL.
  void bindStr(int index, const SqliteStringW& text);
  // The same for UTF-16 text the caller holds already.
  void bindStr(int index, std::u16string_view text);

  // One step, for statements without result rows (CREATE, INSERT, DELETE).
  void execute();
  // A cursor over the result rows; no step is taken yet.
  SqliteCursorPtr query();
  // Makes the statement ready to be bound and run again (a loop of inserts
  // compiles it once).
  void reset();

 private:
  void check(int rc);

  sqlite3_stmt* stmt;
  sqlite3* db;
};

using SqliteStatementPtr = SqliteSmartPtr<SqliteStatement>;

}  // namespace sqlite3plus
