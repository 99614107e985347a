/*
 * Registers an SQL function that applies SearchTextContains to a row's title and body, reading
 * both as SQLite's UTF-16 text.
 */
#include "store/SearchFunction.h"

#include <sqlite3.h>

#include <string_view>

#include "store/SearchFold.h"

namespace {

// The value's UTF-16 text; empty with `isNull` set for NULL.
std::u16string_view TextOf(sqlite3_value* value, bool& isNull) {
  isNull = sqlite3_value_type(value) == SQLITE_NULL;
  if (isNull) return {};
  const auto* text = static_cast<const char16_t*>(sqlite3_value_text16(value));
  // A text SQLite cannot produce reads as empty rather than as NULL.
  if (text == nullptr) return {};
  // Bytes are halved to get UTF-16 units.
  return {text, static_cast<std::size_t>(sqlite3_value_bytes16(value)) / 2};
}

bool Holds(sqlite3_value* value, std::u16string_view filter) {
  bool isNull = false;
  const std::u16string_view text = TextOf(value, isNull);
  return !isNull && SearchTextContains(text, filter);
}

void Contains(sqlite3_context* context, int, sqlite3_value** arguments) {
  bool filterIsNull = false;
  const std::u16string_view filter = TextOf(arguments[2], filterIsNull);
  // A NULL filter matches no row, even one whose title or body is set.
  if (filterIsNull) {
    sqlite3_result_int(context, 0);
    return;
  }
  // An empty filter matches any row whose title or body is not NULL.
  sqlite3_result_int(context, Holds(arguments[0], filter) || Holds(arguments[1], filter) ? 1 : 0);
}

}  // namespace

void AddSearchFunction(sqlite3plus::SqliteConnection& connection) {
  connection.addFunction("pavoke_contains", 3, &Contains);
}
