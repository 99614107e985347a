#pragma once
// The database file could not be opened.
#include "store/SqliteException.h"

namespace sqlite3plus {

class ConnectionException : public SqliteException {
 public:
  using SqliteException::SqliteException;
  ~ConnectionException() override = default;
  const char* what() const noexcept override { return "ConnectionException"; }
};

}  // namespace sqlite3plus
