#pragma once
// A statement failed: preparing, binding or stepping it. code() is SQLite's
// result code (1 for a failed statement, 5 for a locked database, ...).
#include "store/SqliteException.h"

namespace sqlite3plus {

class QueryException : public SqliteException {
 public:
  QueryException(std::string message, int code) : SqliteException(std::move(message)), m_code(code) {}
  ~QueryException() override = default;
  const char* what() const noexcept override { return "QueryException"; }
  int code() const noexcept { return m_code; }

 private:
  int m_code;
};

}  // namespace sqlite3plus
