#include "store/SqliteError.h"

#include <sqlite3.h>

#include "store/QueryException.h"
#include "store/SqliteStringT.h"

namespace sqlite3plus {

std::string ErrorMessage(sqlite3* db) {
  return SqliteStringA(static_cast<const char16_t*>(sqlite3_errmsg16(db)));
}

void ThrowQueryError(sqlite3* db, int code) {
  throw QueryException(ErrorMessage(db), code);
}

void ThrowStepError(sqlite3* db, sqlite3_stmt* stmt, int code) {
  sqlite3_reset(stmt);  // its result repeats the failure; only the text matters
  ThrowQueryError(db, code);
}

}  // namespace sqlite3plus
