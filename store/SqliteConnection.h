#pragma once
// One open database connection; never shared, never reopened.
#include <string>

#include "store/SqliteStatement.h"
#include "store/SqliteStringT.h"

struct sqlite3;
struct sqlite3_context;
struct sqlite3_value;

namespace sqlite3plus {

class SqliteConnection {
 public:
  // How long a statement waits for another connection's lock before it fails
  // with code 5: the window and the retrieval thread work on the same file.
  static constexpr int kBusyTimeoutMs = 5000;

  // Opens (creating when missing) the database file. Throws
  // ConnectionException when SQLite cannot open it.
  explicit SqliteConnection(const std::wstring& fileName);
  // Opens the file only when it exists already: a side file that is gone
  // must not come back empty. Throws ConnectionException otherwise.
  enum class Existing { Only };
  SqliteConnection(const std::wstring& fileName, Existing);

  // A program whose every connection stays on the thread that opened it (as
  // each of ours lives for one operation) can spare SQLite the lock it takes
  // on every call. Call before the first connection: false when SQLite is
  // already in use, and then it keeps its default mode, which is as correct
  // and only slower.
  static bool UseOneThreadPerConnection();
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;
  virtual ~SqliteConnection();

  // Compiles the first SQL statement of `sql` (the rest is ignored). Throws
  // QueryException with SQLite's result code when it cannot be compiled.
  SqliteStatementPtr prepare(const char16_t* sql);
  SqliteStatementPtr prepare(const SqliteStringW& sql) { return prepare(sql.c_str()); }
  SqliteStatementPtr prepare(const std::wstring& sql) { return prepare(SqliteStringW(sql)); }

  // The row id the last successful INSERT on this connection gave its row.
  long long lastInsertRowid() const;

  // A deterministic SQL function of `argumentCount` arguments on this
  // connection. Throws QueryException when SQLite refuses it.
  using ScalarFunction = void (*)(sqlite3_context* context, int argumentCount, sqlite3_value** arguments);
  void addFunction(const char* name, int argumentCount, ScalarFunction function);

 private:
  sqlite3* db = nullptr;
};

}  // namespace sqlite3plus
