#pragma once
// Streams every message of one box out of the archive, one row at a time, for
// the command line's exports. Nothing is held beyond the current minute's
// rows (a few hundred at most), so an archive of any size is read in
// constant memory. Like every archive operation, each walk runs on a
// connection of its own.
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "ids/MessageId.h"

class CArchiveReader {
 public:
  enum class Box { Inbox, Outbox };
  // AsStored: whatever order the file gives, which spares sorting every row
  // (a caller that compares row by row needs no order).
  enum class Order { OldestFirst, NewestFirst, AsStored };

  // One message with its user's nickname. Texts are narrow (UTF-8).
  struct Row {
    MessageId id;
    int userId = 0;
    std::string nickname;  // "" when the user has no row in mixi_users
    std::string title;
    std::string dateTime;  // as stored: "YYYY/MM/DD hh:mm"
    std::string body;      // "" when the walk was asked for no bodies
  };

  struct WalkResult {
    std::size_t rows = 0;     // rows handed to the callback
    std::size_t skipped = 0;  // rows whose message_id is not 16 bytes
  };

  // Called once per row; the row is reused for the next one, so copy what
  // must outlive the call. The handler may also swap the row's strings for
  // strings of its own (every field is filled anew for the next row), which
  // hands a row on without copying it. Returning false ends the walk early.
  using RowHandler = std::function<bool(Row&)>;

  explicit CArchiveReader(std::wstring fileName);

  // Walks the box ordered by date (oldest or newest first), and the messages
  // of one minute by id, lowest first whatever the date order (the id as its
  // 32 hex digits read, not as the archive stores it): the same archive
  // always gives the same sequence. Every message is delivered, also one
  // whose user has no nickname row. A row whose message_id is not a 16-byte
  // value (only a file written by something else has one) cannot be named
  // and is skipped and counted. Memory stays bounded however many messages
  // share a minute. Throws the sqlite3plus exceptions.
  WalkResult forEachMessage(Box box, Order order, bool withBody, const RowHandler& onRow) const;

  // One message's own columns as SQLite holds them: views into its UTF-16
  // buffers, valid during the call only. For a caller that only compares
  // texts, so nothing is converted or copied.
  struct StoredRow {
    MessageId id;
    int userId = 0;
    std::u16string_view title;
    std::u16string_view dateTime;
    std::u16string_view body;
  };
  using StoredRowHandler = std::function<bool(const StoredRow&)>;

  // Walks the box's messages in the order the file holds them (no sorting,
  // no user join). Rows whose message_id is not 16 bytes are skipped and
  // counted as in forEachMessage. Throws the sqlite3plus exceptions.
  WalkResult forEachStoredRow(Box box, const StoredRowHandler& onRow) const;

  // Every user row: the user id and its nickname (UTF-8; "" for NULL).
  std::map<int, std::string> nicknames() const;

  static const char* BoxName(Box box);  // "inbox" / "outbox"

 private:
  std::wstring m_fileName;
};
