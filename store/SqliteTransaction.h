#pragma once
// One write transaction on a connection: BEGIN IMMEDIATE at construction,
// COMMIT by commit(), ROLLBACK when it goes out of scope uncommitted (an
// exception on the way). Throws QueryException as the statements do.
#include "store/SqliteConnection.h"

namespace sqlite3plus {

class SqliteTransaction {
 public:
  explicit SqliteTransaction(SqliteConnection& connection) : m_connection(connection) {
    m_connection.prepare(u"BEGIN IMMEDIATE;")->execute();
  }
  ~SqliteTransaction() {
    if (m_open) {
      try {
        m_connection.prepare(u"ROLLBACK;")->execute();
      } catch (...) {
        // SQLite has rolled back itself when the ROLLBACK cannot run.
      }
    }
  }
  SqliteTransaction(const SqliteTransaction&) = delete;
  SqliteTransaction& operator=(const SqliteTransaction&) = delete;

  void commit() {
    m_connection.prepare(u"COMMIT;")->execute();
    m_open = false;
  }

 private:
  SqliteConnection& m_connection;
  bool m_open = true;
};

}  // namespace sqlite3plus
