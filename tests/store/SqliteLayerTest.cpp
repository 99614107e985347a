// The sqlite3plus layer on its own: statements, cursors, texts, errors.
#include <gtest/gtest.h>

#include <string>

#include "platform/TextConvert.h"
#include "store/ConnectionException.h"
#include "store/OutOfBoundsException.h"
#include "store/QueryException.h"
#include "store/SqliteConnection.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/TempDir.h"

using sqlite3plus::ConnectionException;
using sqlite3plus::OutOfBoundsException;
using sqlite3plus::QueryException;
using sqlite3plus::SqliteConnection;
using sqlite3plus::SqliteException;
using sqlite3plus::SqliteSmartPtr;
using sqlite3plus::SqliteStringA;
using sqlite3plus::SqliteStringW;
using storetest::RawDb;

namespace {

// Fixture for the layer tests: each test gets a fresh temporary folder and a connection to
// layer.db inside it. The members are declared in this order so that dir exists before db opens
// its file, because members are built in declaration order.
class SqliteLayerTest : public testing::Test {
 protected:
  // Prepares and executes one statement and discards any result. A failure at prepare or at step
  // comes out as the layer's exception, so it fails the test unless the caller catches it.
  void run(const char16_t* sql) { db.prepare(sql)->execute(); }

  TempDir dir;
  SqliteConnection db{dir.file("layer.db").wstring()};
};

// Only "first" appears in sqlite_master, so the text after the first statement's semicolon is
// never run. A caller that needs several statements must prepare each one on its own.
TEST_F(SqliteLayerTest, PrepareCompilesOnlyTheFirstStatementOfTheText) {
  run(u"CREATE TABLE first (x); CREATE TABLE second (y);");
  RawDb raw(dir.file("layer.db"));
  EXPECT_EQ(raw.value("SELECT group_concat(name) FROM sqlite_master"), "first");
}

TEST_F(SqliteLayerTest, CursorCountsRowsAndReportsTheEnd) {
  run(u"CREATE TABLE t (x integer);");
  // Both 0 and 3 rows are tried, so the empty result is covered as well. The table is emptied
  // before each round.
  for (int rows : {0, 3}) {
    SCOPED_TRACE(rows);
    run(u"DELETE FROM t;");
    for (int i = 0; i < rows; ++i) {
      auto insert = db.prepare(u"INSERT INTO t VALUES (?);");
      insert->bindInt(1, i);
      insert->execute();
    }
    auto statement = db.prepare(u"SELECT x FROM t ORDER BY x;");
    auto cursor = statement->query();
    // isEof is false right after query(), before any next(), even on an empty table. It turns true
    // only after next() has returned false.
    EXPECT_FALSE(cursor->isEof());
    int seen = 0;
    while (cursor->next()) {
      // Rows come back as 0, 1, 2 in that order. An integer column read through valueAsStr gives
      // its decimal digits as text.
      EXPECT_EQ(cursor->valueAsStr(0), SqliteStringW(std::to_wstring(seen)));
      ++seen;
    }
    EXPECT_EQ(seen, rows);
    // rows() counts the rows that next() delivered: 3 after three inserts, and 0 on the empty
    // table.
    EXPECT_EQ(cursor->rows(), rows);
    EXPECT_TRUE(cursor->isEof());
  }
}

TEST_F(SqliteLayerTest, ColumnIndexOutsideTheResultThrowsOutOfBounds) {
  auto statement = db.prepare(u"SELECT 1, 2;");
  auto cursor = statement->query();
  ASSERT_TRUE(cursor->next());
  ASSERT_EQ(cursor->columns(), 2);
  // Index 2 is one past the last column, since columns() is 2, and -1 is below zero. Both are
  // rejected. what() gives the class name, and message() names the method that got the bad index.
  try {
    cursor->valueAsStr(2);
    FAIL() << "no exception";
  } catch (const OutOfBoundsException& e) {
    EXPECT_STREQ(e.what(), "OutOfBoundsException");
    EXPECT_EQ(e.message(), "valueAsStr");
  }
  // This one is caught through the base SqliteException. That shows OutOfBoundsException derives
  // from it and keeps its what() and message() when caught this way.
  try {
    cursor->valueAsBlob(-1);
    FAIL() << "no exception";
  } catch (const SqliteException& e) {
    EXPECT_STREQ(e.what(), "OutOfBoundsException");
    EXPECT_EQ(e.message(), "valueAsBlob");
  }
}

// The archive operations tell a failed statement (code 1) from a lock (5):
// with the legacy preparation a violated constraint must come back as 1.
TEST_F(SqliteLayerTest, ViolatedConstraintsFailWithCodeOne) {
  run(u"CREATE TABLE t (k integer primary key, v text not null);");
  run(u"INSERT INTO t VALUES (1, 'a');");
  struct Case {
    const char16_t* sql;
    const char* messagePart;
  } cases[] = {
      {u"INSERT INTO t VALUES (1, 'b');", "UNIQUE constraint failed"},
      {u"INSERT INTO t VALUES (2, NULL);", "NOT NULL constraint failed"},
  };
  // Each case runs inside its own try, so the second case still runs after the first throws. The
  // message is matched by substring because SQLite appends the table and column to the constraint
  // text.
  for (const Case& c : cases) {
    try {
      run(c.sql);
      ADD_FAILURE() << "no exception for " << c.messagePart;
    } catch (const QueryException& e) {
      EXPECT_EQ(e.code(), 1);
      EXPECT_STREQ(e.what(), "QueryException");
      EXPECT_NE(e.message().find(c.messagePart), std::string::npos) << e.message();
    }
  }
  // The table is read back through RawDb, not through the layer's cursor. group_concat of k || v
  // gives "1a" only when the original row is the sole one, so neither failed insert left a row
  // behind.
  RawDb raw(dir.file("layer.db"));
  EXPECT_EQ(raw.value("SELECT group_concat(k || v) FROM t"), "1a");
}

TEST_F(SqliteLayerTest, PrepareAndBindFailuresCarrySqliteCodes) {
  struct Case {
    const char16_t* sql;
    int expectedCode;
  } prepareCases[] = {{u"SELEKT 1;", 1}, {u"SELECT * FROM no_such_table;", 1}};
  for (const Case& c : prepareCases) {
    try {
      db.prepare(c.sql);
      ADD_FAILURE() << "no exception";
    } catch (const QueryException& e) {
      EXPECT_EQ(e.code(), c.expectedCode);
      EXPECT_FALSE(e.message().empty());
    }
  }
  auto statement = db.prepare(u"SELECT ?;");
  try {
    // "SELECT ?;" has a single placeholder, so parameter 2 does not exist. The bind call itself
    // throws with SQLite's range code; the error does not wait until execution.
    statement->bindInt(2, 7);
    FAIL() << "no exception";
  } catch (const QueryException& e) {
    EXPECT_EQ(e.code(), 25);  // SQLITE_RANGE
  }
}

// Every text crosses as UTF-16: characters outside the BMP travel as
// surrogate pairs, and the byte count bound is 2 × the UTF-16 length.
TEST_F(SqliteLayerTest, TextsRoundTripAsUtf16) {
  // The cases cover empty text, ASCII, Japanese inside the BMP, characters beyond the BMP
  // (surrogate pairs in UTF-16) and CR LF, which must survive unchanged.
  const std::wstring texts[] = {L"", L"plain ascii", L"日本語のテキスト", L"a😀b", L"𠮷野家 と 🍣🍺",
                                L"line\r\nbreak"};
  for (const std::wstring& text : texts) {
    SCOPED_TRACE(platform::WideToNarrow(text));
    const SqliteStringW utf16(text);
    // One bound parameter is read four ways: as itself, as its type, as its byte length when cast
    // to a blob, and as its length in characters. For L"a😀b" the UTF-16 copy has 4 units, so the
    // blob length is 8, while length() counts 3 characters, matching text.size().
    auto statement = db.prepare(u"SELECT ?1, typeof(?1), length(CAST(?1 AS BLOB)), length(?1);");
    statement->bindStr(1, utf16);
    auto cursor = statement->query();
    ASSERT_TRUE(cursor->next());
    EXPECT_EQ(platform::Utf16ToWide(cursor->valueAsStr(0)), text);
    EXPECT_EQ(cursor->valueAsStr(1), SqliteStringW(u"text"));  // "" binds an empty text, not NULL
    EXPECT_EQ(cursor->valueAsStr(2), SqliteStringW(std::to_wstring(2 * utf16.size())));
    EXPECT_EQ(cursor->valueAsStr(3), SqliteStringW(std::to_wstring(text.size())));  // characters
    // Building a SqliteStringA from the UTF-16 value must give the same bytes as the program's own
    // wide-to-narrow conversion.
    EXPECT_EQ(SqliteStringA(cursor->valueAsStr(0)), platform::WideToNarrow(text));
  }
}

TEST_F(SqliteLayerTest, WideTextIsBoundUpToItsFirstNul) {
  // The explicit length 12 makes the wstring really hold the NUL and "after". Without it the
  // constructor would stop at the NUL and the test would prove nothing.
  const std::wstring text(L"before\0after", 12);
  auto statement = db.prepare(u"SELECT ?;");
  statement->bindStr(1, SqliteStringW(text));
  auto cursor = statement->query();
  ASSERT_TRUE(cursor->next());
  // Only "before" arrives: the bound text ends at its first NUL, and everything after an embedded
  // NUL is lost.
  EXPECT_EQ(cursor->valueAsStr(0), SqliteStringW(u"before"));
}

// A NULL column gives a null pointer from valueAsBlob but an empty text from valueAsStr and
// valueAsStrView, so text reads need no null check.
TEST_F(SqliteLayerTest, NullColumnsReadAsNullBlobAndEmptyText) {
  auto statement = db.prepare(u"SELECT NULL, NULL;");
  auto cursor = statement->query();
  ASSERT_TRUE(cursor->next());
  EXPECT_EQ(cursor->valueAsBlob(0), nullptr);
  EXPECT_TRUE(cursor->valueAsStr(1).empty());
  EXPECT_TRUE(cursor->valueAsStrView(1).empty());
}

TEST_F(SqliteLayerTest, NewDatabaseIsUtf16) {
  run(u"CREATE TABLE t (x);");
  RawDb raw(dir.file("layer.db"));
  EXPECT_EQ(raw.value("PRAGMA encoding"), "UTF-16le");
}

// Opening a file inside a folder that does not exist throws ConnectionException carrying SQLite's
// message. The check after the try shows that the folder is not created as a side effect.
TEST(SqliteConnectionTest, UnopenableFileThrowsConnectionException) {
  TempDir dir;
  try {
    SqliteConnection db(dir.file("missing-folder/x.db").wstring());
    FAIL() << "no exception";
  } catch (const ConnectionException& e) {
    EXPECT_STREQ(e.what(), "ConnectionException");
    EXPECT_EQ(e.message(), "unable to open database file");
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("missing-folder")));
}

// A null pointer of either character type gives an empty string instead of failing.
TEST(SqliteStringTest, NullSourcesGiveEmptyTexts) {
  EXPECT_TRUE(SqliteStringA(static_cast<const char16_t*>(nullptr)).empty());
  EXPECT_TRUE(SqliteStringW(static_cast<const char16_t*>(nullptr)).empty());
  EXPECT_TRUE(SqliteStringA(static_cast<const char*>(nullptr)).empty());
}

// The listings convert UTF-16 to narrow text directly; it must agree with
// the program's general conversion, damaged input included.
TEST(NarrowTextTest, MatchesTheGeneralConversion) {
  // Besides valid texts, the list holds a lone high surrogate, a lone low surrogate between
  // letters, and a high surrogate followed by a complete pair. AppendUtf16AsNarrow must treat each
  // broken unit the same way the two-step conversion does.
  const std::u16string texts[] = {u"",         u"abc",           u"日本語",    u"a😀b",
                                  u"\u00e9\u0800\uffff", std::u16string(1, u'\xD800'),
                                  std::u16string{u'x', u'\xDC00', u'y'},
                                  std::u16string{u'\xD83D', u'\xD83D', u'\xDE00'}};
  for (const std::u16string& text : texts) {
    std::string narrow;
    platform::AppendUtf16AsNarrow(narrow, text);
    EXPECT_EQ(narrow, platform::WideToNarrow(platform::Utf16ToWide(text)));
  }
  // AppendUtf16AsNarrow appends and does not overwrite: text already in the target stays in front.
  std::string appended = "keep:";
  platform::AppendUtf16AsNarrow(appended, u"ä");
  EXPECT_EQ(appended, "keep:ä");
}

// Counts its own destructions through a reference, so the test can see how many times the smart
// pointer deleted it.
struct Probe {
  explicit Probe(int& deletions) : m_deletions(deletions) {}
  ~Probe() { ++m_deletions; }
  int& m_deletions;
};

TEST(SqliteSmartPtrTest, DeletesItsObjectOnceAndIgnoresNull) {
  { SqliteSmartPtr<Probe> empty(nullptr); EXPECT_FALSE(empty); }
  int deletions = 0;
  {
    // Moving hands the object to second and leaves first empty. Only second deletes it at the end
    // of the scope, so deletions ends at 1, not 2.
    SqliteSmartPtr<Probe> first(new Probe(deletions));
    SqliteSmartPtr<Probe> second(std::move(first));
    EXPECT_FALSE(first);  // NOLINT(bugprone-use-after-move): moved-from is empty by contract
    EXPECT_EQ(deletions, 0);
  }
  EXPECT_EQ(deletions, 1);
}

}  // namespace
