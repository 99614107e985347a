#pragma once
// Builds the layer's exceptions from SQLite's own error texts (read through
// sqlite3_errmsg16 and converted to narrow text).
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace sqlite3plus {

// SQLite's current error text for `db`, as narrow text.
std::string ErrorMessage(sqlite3* db);

// Throws QueryException{message of `db`, `code`}.
[[noreturn]] void ThrowQueryError(sqlite3* db, int code);

// For a failed sqlite3_step: with the legacy interface the step reports only
// a generic code and SQLite attaches the precise text when the statement is
// reset, so the statement is reset first. The code thrown stays the step's.
[[noreturn]] void ThrowStepError(sqlite3* db, sqlite3_stmt* stmt, int code);

}  // namespace sqlite3plus
