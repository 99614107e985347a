#pragma once
// The archive: one SQLite file holding both mailboxes and the users' nicknames.
// Every operation opens its own connection and closes it before returning, so
// the window and the retrieval thread never share one.
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <stdexcept>
#include <string>

#include "ids/MessageId.h"
#include "store/Presence.h"
#include "store/TListItems.h"
#include "store/TStrings.h"

namespace sqlite3plus {
class SqliteConnection;
class SqliteStatement;
}  // namespace sqlite3plus

// "mixi_001.db": the archive's file name, opened in the current directory.
extern const std::wstring ARCHIVE_FILE_NAME;

class CMixiArchive {
 public:
  // Works on ARCHIVE_FILE_NAME in the current directory.
  CMixiArchive();
  // Works on another file (the command line's --archive, tests).
  explicit CMixiArchive(std::wstring fileName);

  // Creates the file (mode 0600 when new) and any of the five tables that
  // is missing. Throws sqlite3plus::ConnectionException when the file cannot
  // be opened, and QueryException (code 5) when another connection holds a
  // lock past the busy timeout: the opening waits once, not per table.
  bool open();
  bool tableExists(sqlite3plus::SqliteConnection& connection, const std::wstring& name);

  // Record operations: lookups map a failed statement (code 1) to false and
  // any other failure to true; inserts and deletes return true only when
  // their statement ran.
  bool userExists(int userId);
  bool insertUser(int userId, const std::wstring& nickname);
  bool inboxMessageExists(const MessageId& id);
  bool outboxMessageExists(const MessageId& id);
  // The same lookups for a caller that must tell a failure (a lock held past
  // the busy timeout, a read-only or damaged file) from an answer: the
  // retrieval never takes a failed lookup for "archived already".
  Presence probeUser(int userId);
  Presence probeInboxMessage(const MessageId& id);
  Presence probeOutboxMessage(const MessageId& id);
  // SQLite's text for the last lookup, insert or delete that failed.
  std::string lastError() const;
  bool deleteInboxMessage(const MessageId& id);
  bool deleteOutboxMessage(const MessageId& id);
  bool insertInboxMessage(const MessageId& id, int userId, const std::wstring& title,
                          const std::wstring& dateTime, const std::wstring& body);
  bool insertOutboxMessage(const MessageId& id, int userId, const std::wstring& title,
                           const std::wstring& dateTime, const std::wstring& body);

  // Only for reparse, which the user runs on purpose: the program never
  // changes a stored row by itself. A replace deletes the message's row and
  // inserts the new one in one transaction (the message keeps its id and
  // box); it is false, and nothing changed, when the box has no such row or
  // a statement failed. setNickname is false when it did not run.
  bool replaceInboxMessage(const MessageId& id, int userId, const std::wstring& title, const std::wstring& dateTime,
                           const std::wstring& body);
  bool replaceOutboxMessage(const MessageId& id, int userId, const std::wstring& title,
                            const std::wstring& dateTime, const std::wstring& body);
  bool setNickname(int userId, const std::wstring& nickname);

  // Listings append rows newest first to `items` and a new MessageId per row
  // to `ids` (the caller owns and frees them). They catch nothing. A row whose
  // message_id is not a 16-byte value (only a file written by another program
  // has one) is skipped: no identifier could open or delete it.
  bool listInbox(TListItems* items, std::list<MessageId*>& ids);
  bool listOutbox(TListItems* items, std::list<MessageId*>& ids);
  // The search lists the rows whose title or body contains `text` as it is
  // typed: %, _ and \ are ordinary characters (ASCII letters match in either
  // case, as SQLite's LIKE does), and each look-alike pair of SearchFold is
  // one character. A text of three characters or more is looked up in the
  // search index when it is in step (CSearchIndex); otherwise every row is
  // read. Throws FilterTooLong, before opening the file, when the text is too
  // long for the design's LIKE to search for.
  bool findInbox(TListItems* items, std::list<MessageId*>& ids, const std::wstring& text);
  bool findOutbox(TListItems* items, std::list<MessageId*>& ids, const std::wstring& text);
  bool loadInboxBody(const MessageId& id, TStrings* lines);
  bool loadOutboxBody(const MessageId& id, TStrings* lines);
  bool latestInboxId(MessageId& out);
  bool latestOutboxId(MessageId& out);

  // SQLite refuses a LIKE pattern longer than its limit (50,000 bytes of
  // UTF-8 unless built otherwise); the search's pattern is the text with
  // each %, _ and \ doubled by its escape and a % at either end.
  class FilterTooLong : public std::length_error {
   public:
    FilterTooLong() : std::length_error("the filter text is too long to search for") {}
  };
  // Whether findInbox / findOutbox can search for `text`.
  static bool FilterFits(const std::wstring& text);
  // SQLite's limit on a LIKE pattern, in bytes of UTF-8.
  static std::size_t FilterLimitBytes();

  const std::wstring& fileName() const { return m_fileName; }

 private:
  using Binder = std::function<void(sqlite3plus::SqliteStatement&)>;

  bool listBox(TListItems* items, std::list<MessageId*>& ids, const std::wstring& table);
  bool findInBox(TListItems* items, std::list<MessageId*>& ids, const std::wstring& table,
                 const std::wstring& text);
  bool loadBody(const MessageId& id, TStrings* lines, const std::wstring& table);
  bool latestId(MessageId& out, const char16_t* sql);
  // One keyed SELECT on a connection of its own: whether it gives a row. A
  // failed statement gives Failed with SQLite's code in `code`; an open that
  // fails throws ConnectionException.
  Presence selectRow(const char16_t* sql, const Binder& bind, int& code);
  // selectRow as a yes or no: a failure with code 1 is no, any other yes.
  bool lookup(const char16_t* sql, const Binder& bind);
  // selectRow with a failed open counted as Failed too.
  Presence probe(const char16_t* sql, const Binder& bind);
  // One INSERT or DELETE: whether it ran.
  bool write(const char16_t* sql, const Binder& bind);
  bool insertMessage(const char16_t* sql, const MessageId& id, int userId, const std::wstring& title,
                     const std::wstring& dateTime, const std::wstring& body);
  bool deleteMessage(const char16_t* existsSql, const char16_t* deleteSql, const MessageId& id);
  bool replaceMessage(const char16_t* deleteSql, const char16_t* insertSql, const MessageId& id, int userId,
                      const std::wstring& title, const std::wstring& dateTime, const std::wstring& body);
  void createTableIfMissing(sqlite3plus::SqliteConnection& connection, const std::wstring& name,
                            const char16_t* createSql);

  void noteError(const std::string& text);

  std::wstring m_fileName;
  // One object may serve several threads (each call has its own connection).
  mutable std::mutex m_errorMutex;
  std::string m_lastError;
};
