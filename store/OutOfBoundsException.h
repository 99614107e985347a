#pragma once
// A column index past the result's columns; message() names the accessor.
#include "store/SqliteException.h"

namespace sqlite3plus {

class OutOfBoundsException : public SqliteException {
 public:
  using SqliteException::SqliteException;
  ~OutOfBoundsException() override = default;
  const char* what() const noexcept override { return "OutOfBoundsException"; }
};

}  // namespace sqlite3plus
