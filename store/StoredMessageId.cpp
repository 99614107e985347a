/*
 * Stores a message id as its fixed-size image in a BLOB parameter and reads it back. Only a column
 * value of exactly the image's size counts as an id.
 */
#include "store/StoredMessageId.h"

#include "store/SqliteCursor.h"
#include "store/SqliteStatement.h"

void BindStoredId(sqlite3plus::SqliteStatement& statement, int index, const MessageId& id) {
  const MessageIdImage image = ToImage(id);
  statement.bindBlob(index, image.data(), static_cast<int>(image.size()));
}

bool ReadStoredId(sqlite3plus::SqliteCursor& cursor, int index, MessageId& out) {
  const void* bytes = cursor.valueAsBlob(index);
  if (bytes == nullptr || cursor.valueSize(index) != static_cast<int>(kMessageIdImageSize)) return false;
  out = FromImage(bytes);
  return true;
}
