#include "store/SqliteConnection.h"

#include <memory>

#include <sqlite3.h>

#include "store/ConnectionException.h"
#include "store/SqliteError.h"

namespace sqlite3plus {

namespace {

// Takes the handle of an open that failed (a failed open still hands back a
// handle to free) and throws SQLite's reason.
[[noreturn]] void ThrowOpenFailure(sqlite3* handle, const std::wstring& fileName) {
  if (handle == nullptr) throw ConnectionException("Can't open " + SqliteStringA(fileName));
  ConnectionException failure(ErrorMessage(handle));
  sqlite3_close(handle);
  throw failure;
}

}  // namespace

SqliteConnection::SqliteConnection(const std::wstring& fileName) {
  const SqliteStringW name(fileName);
  sqlite3* handle = nullptr;
  if (sqlite3_open16(name.c_str(), &handle) != SQLITE_OK) ThrowOpenFailure(handle, fileName);
  db = handle;
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
}

SqliteConnection::SqliteConnection(const std::wstring& fileName, Existing) {
  const SqliteStringA name(fileName);
  sqlite3* handle = nullptr;
  if (sqlite3_open_v2(name.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    ThrowOpenFailure(handle, fileName);
  }
  db = handle;
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
}

long long SqliteConnection::lastInsertRowid() const { return sqlite3_last_insert_rowid(db); }

void SqliteConnection::addFunction(const char* name, int argumentCount, ScalarFunction function) {
  const int rc = sqlite3_create_function(db, name, argumentCount, SQLITE_UTF16 | SQLITE_DETERMINISTIC, nullptr,
                                         function, nullptr, nullptr);
  if (rc != SQLITE_OK) ThrowQueryError(db, rc);
}

bool SqliteConnection::UseOneThreadPerConnection() { return sqlite3_config(SQLITE_CONFIG_MULTITHREAD) == SQLITE_OK; }

SqliteConnection::~SqliteConnection() {
  if (db != nullptr) sqlite3_close(db);
  db = nullptr;
}

SqliteStatementPtr SqliteConnection::prepare(const char16_t* sql) {
  sqlite3_stmt* stmt = nullptr;
  const void* tail = nullptr;
  // The legacy interface on purpose: under it a failed step reports the
  // generic code 1, which the archive operations tell apart from 5 (busy).
  const int rc = sqlite3_prepare16(db, sql, -1, &stmt, &tail);
  if (rc != SQLITE_OK) ThrowQueryError(db, rc);
  std::unique_ptr<SqliteStatement> statement;
  try {
    statement = std::make_unique<SqliteStatement>(stmt, db);
  } catch (...) {
    sqlite3_finalize(stmt);  // nothing owns it yet
    throw;
  }
  return SqliteStatementPtr(statement.release());
}

}  // namespace sqlite3plus
