#pragma once
// A message id as the archive stores it: its 16-byte image in a BLOB column.
#include "ids/MessageId.h"

namespace sqlite3plus {
class SqliteCursor;
class SqliteStatement;
}  // namespace sqlite3plus

// Binds the image of `id` to parameter `index`.
void BindStoredId(sqlite3plus::SqliteStatement& statement, int index, const MessageId& id);
// Reads column `index` as an id. Only a value of exactly the image's size is
// one: a shorter, longer or NULL value is refused (never read past its end).
bool ReadStoredId(sqlite3plus::SqliteCursor& cursor, int index, MessageId& out);
