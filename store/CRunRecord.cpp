/*
 * Keeps the run record in a SQLite file that is opened on the first call needing it, and creates
 * its tables then. Each method prepares its statement, binds narrow text converted to wide, and
 * runs it. beginRun hands out the run id that every later write for that run passes back. endWalk
 * commits its row update and its listing together in one transaction. The read methods map rows
 * onto the header's structs, and lastRuns fills each run's boxes and notes with further queries.
 */
#include "store/CRunRecord.h"

#include <ctime>

#include "platform/TextConvert.h"
#include "store/PrivateFile.h"
#include "store/SiblingFileName.h"
#include "store/SqliteConnection.h"
#include "store/SqliteTransaction.h"

using sqlite3plus::SqliteConnection;
using sqlite3plus::SqliteCursor;
using sqlite3plus::SqliteStatement;
using sqlite3plus::SqliteStringA;
using sqlite3plus::SqliteStringW;

namespace {

// Run on every open: IF NOT EXISTS leaves a file's existing tables and rows as they are.
// failed_ids and listed_ids are keyed by box and id rather than by run, so an id has at most one
// row in each.
constexpr const char16_t* kSchema[] = {
    u"CREATE TABLE IF NOT EXISTS runs (run_id INTEGER PRIMARY KEY, started TEXT NOT NULL, ended TEXT NOT NULL "
    u"DEFAULT '', mode TEXT NOT NULL, front_end TEXT NOT NULL, outcome TEXT NOT NULL);",
    u"CREATE TABLE IF NOT EXISTS run_boxes (run_id INTEGER NOT NULL, box TEXT NOT NULL, walk INTEGER NOT NULL, "
    u"loop_done INTEGER NOT NULL, walk_ids INTEGER NOT NULL, listed INTEGER NOT NULL, already INTEGER NOT NULL, "
    u"stored INTEGER NOT NULL, failed INTEGER NOT NULL, pages_failed INTEGER NOT NULL, "
    u"PRIMARY KEY (run_id, box));",
    u"CREATE TABLE IF NOT EXISTS failed_ids (box TEXT NOT NULL, message_id TEXT NOT NULL, reason TEXT NOT NULL, "
    u"detail TEXT NOT NULL, attempts INTEGER NOT NULL, last_attempt TEXT NOT NULL, PRIMARY KEY (box, message_id));",
    u"CREATE TABLE IF NOT EXISTS listed_ids (box TEXT NOT NULL, message_id TEXT NOT NULL, run_id INTEGER NOT NULL, "
    u"PRIMARY KEY (box, message_id));",
    u"CREATE TABLE IF NOT EXISTS run_notes (run_id INTEGER NOT NULL, note TEXT NOT NULL);",
};

// A new run has outcome 'running' and ended at its column default '' until endRun sets both.
constexpr char16_t kBeginRunSql[] =
    u"INSERT INTO runs (started, mode, front_end, outcome) VALUES (?, ?, ?, 'running');";
// last_insert_rowid is per connection, so it gives the runs row this connection just inserted.
constexpr char16_t kLastRowIdSql[] = u"SELECT last_insert_rowid();";
constexpr char16_t kEndRunSql[] = u"UPDATE runs SET ended = ?, outcome = ? WHERE run_id = ?;";
// INSERT OR REPLACE lets a box begun twice in one run start again from zeros instead of failing on
// the (run_id, box) key.
constexpr char16_t kBeginBoxSql[] =
    u"INSERT OR REPLACE INTO run_boxes (run_id, box, walk, loop_done, walk_ids, listed, already, stored, failed, "
    u"pages_failed) VALUES (?, ?, 0, 0, 0, 0, 0, 0, 0, 0);";
constexpr char16_t kEndWalkSql[] = u"UPDATE run_boxes SET walk = ?, walk_ids = ? WHERE run_id = ? AND box = ?;";
constexpr char16_t kEndLoopSql[] =
    u"UPDATE run_boxes SET loop_done = ?, listed = ?, already = ?, stored = ?, failed = ?, pages_failed = ? "
    u"WHERE run_id = ? AND box = ?;";
// An id keeps the newest tag it was given: the tag is a complete walk's run.
constexpr char16_t kListedSql[] =
    u"INSERT INTO listed_ids (box, message_id, run_id) VALUES (?, ?, ?) ON CONFLICT (box, message_id) "
    u"DO UPDATE SET run_id = max(run_id, excluded.run_id);";
// The first failure of an id stores attempts 1. Each later one adds one and replaces the reason,
// detail and time; three failures leave attempts 3 and the third reason.
constexpr char16_t kRecordFailureSql[] =
    u"INSERT INTO failed_ids (box, message_id, reason, detail, attempts, last_attempt) VALUES (?, ?, ?, ?, 1, ?) "
    u"ON CONFLICT (box, message_id) DO UPDATE SET reason = excluded.reason, detail = excluded.detail, "
    u"attempts = attempts + 1, last_attempt = excluded.last_attempt;";
constexpr char16_t kClearFailureSql[] = u"DELETE FROM failed_ids WHERE box = ? AND message_id = ?;";
// Both parameters get the box: "" makes the first test true and lists every box. The fixed-width
// times that Now writes sort as text in time order.
constexpr char16_t kFailedIdsSql[] =
    u"SELECT box, message_id, reason, detail, attempts, last_attempt FROM failed_ids WHERE ? = '' OR box = ? "
    u"ORDER BY last_attempt, box, message_id;";
// The columns ReadBoxRun reads, then the run's id, with the given condition.
std::u16string BoxRunSql(const char16_t* condition) {
  // Column 9, the run id, is read only by FirstBoxRun; ReadBoxRun reads columns 0 to 8.
  return std::u16string(u"SELECT box, walk, loop_done, walk_ids, listed, already, stored, failed, pages_failed, "
                        u"run_id FROM run_boxes ") +
         condition;
}
const std::u16string kLastBoxRunSql = BoxRunSql(u"WHERE box = ? ORDER BY run_id DESC LIMIT 1;");
const std::u16string kLastCompleteSql = BoxRunSql(u"WHERE box = ? AND walk = 1 ORDER BY run_id DESC LIMIT 1;");
// The test "box = 'outbox'" is 0 for any other box and 1 for outbox, so outbox rows come last.
const std::u16string kBoxRunsSql = BoxRunSql(u"WHERE run_id = ? ORDER BY box = 'outbox', box;");
constexpr char16_t kListedIdsSql[] = u"SELECT message_id FROM listed_ids WHERE box = ? AND run_id = ? ORDER BY message_id;";
constexpr char16_t kAddNoteSql[] = u"INSERT INTO run_notes (run_id, note) VALUES (?, ?);";
constexpr char16_t kNotesSql[] = u"SELECT note FROM run_notes WHERE run_id = ? ORDER BY rowid;";
constexpr char16_t kLastRunsSql[] =
    u"SELECT run_id, started, ended, mode, front_end, outcome FROM runs ORDER BY run_id DESC LIMIT ?;";

SqliteStringW Text(const std::string& narrow) { return SqliteStringW(platform::NarrowToWide(narrow)); }

std::string TextAt(SqliteCursor& cursor, int column) { return SqliteStringA(cursor.valueAsStrView(column)); }

// Local time to the second, without a zone; the 19 characters and the terminator fit in the
// 32-byte buffer.
std::string Now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

// Reads the columns in the order BoxRunSql selects them; walk is the integer endWalk stored from
// the enum.
CRunRecord::BoxRun ReadBoxRun(SqliteCursor& cursor) {
  CRunRecord::BoxRun row;
  row.box = TextAt(cursor, 0);
  row.walk = static_cast<CRunRecord::WalkEnd>(cursor.valueAsInt(1));
  row.loopDone = cursor.valueAsInt(2) != 0;
  row.walkIds = cursor.valueAsInt(3);
  row.counts.listed = cursor.valueAsInt(4);
  row.counts.already = cursor.valueAsInt(5);
  row.counts.stored = cursor.valueAsInt(6);
  row.counts.failed = cursor.valueAsInt(7);
  row.counts.pagesFailed = cursor.valueAsInt(8);
  return row;
}

// Only the first row counts, so the SQL's ORDER BY and LIMIT decide which run is meant; runId,
// when given, gets that row's run id.
std::optional<CRunRecord::BoxRun> FirstBoxRun(SqliteConnection& connection, const std::u16string& sql,
                                              const std::string& box, int* runId = nullptr) {
  auto statement = connection.prepare(sql.c_str());
  statement->bindStr(1, Text(box));
  auto cursor = statement->query();
  if (!cursor->next()) return std::nullopt;
  if (runId != nullptr) *runId = cursor->valueAsInt(9);
  return ReadBoxRun(*cursor);
}

}  // namespace

std::wstring CRunRecord::FileNameFor(const std::wstring& archiveFileName) {
  return SiblingFileName(archiveFileName, L".runs.db");
}

CRunRecord::CRunRecord(std::wstring fileName) : m_fileName(std::move(fileName)) {}

CRunRecord::~CRunRecord() = default;

// The file is made first, so SQLite opens a file that already exists with its private mode.
void CRunRecord::open() {
  CreatePrivateFileIfMissing(m_fileName);
  m_connection = std::make_unique<SqliteConnection>(m_fileName);
  for (const char16_t* sql : kSchema) m_connection->prepare(sql)->execute();
}

// Every method reaches the file through here, so a CRunRecord that is never used never creates or
// opens the file.
SqliteConnection& CRunRecord::connection() {
  if (!m_connection) open();
  return *m_connection;
}

int CRunRecord::beginRun(const std::string& mode, const std::string& frontEnd) {
  SqliteConnection& db = connection();
  auto insert = db.prepare(kBeginRunSql);
  insert->bindStr(1, Text(Now()));
  insert->bindStr(2, Text(mode));
  insert->bindStr(3, Text(frontEnd));
  insert->execute();
  auto statement = db.prepare(kLastRowIdSql);
  auto cursor = statement->query();
  cursor->next();
  return cursor->valueAsInt(0);
}

void CRunRecord::endRun(int runId, const std::string& outcome) {
  auto statement = connection().prepare(kEndRunSql);
  statement->bindStr(1, Text(Now()));
  statement->bindStr(2, Text(outcome));
  statement->bindInt(3, runId);
  statement->execute();
}

void CRunRecord::addNote(int runId, const std::string& note) {
  auto statement = connection().prepare(kAddNoteSql);
  statement->bindInt(1, runId);
  statement->bindStr(2, Text(note));
  statement->execute();
}

void CRunRecord::beginBox(int runId, const std::string& box) {
  auto statement = connection().prepare(kBeginBoxSql);
  statement->bindInt(1, runId);
  statement->bindStr(2, Text(box));
  statement->execute();
}

void CRunRecord::endWalk(int runId, const std::string& box, WalkEnd walk, const std::vector<std::string>& seenIds) {
  SqliteConnection& db = connection();
  // Chosen before the transaction. A complete walk tags its ids with its own run; any other walk
  // tags them with the box's newest complete walk, or with none when there is none yet.
  const std::optional<int> reference = walk == WalkEnd::Complete ? std::optional<int>(runId) : lastCompleteRunId(box);
  sqlite3plus::SqliteTransaction transaction(db);
  auto update = db.prepare(kEndWalkSql);
  update->bindInt(1, static_cast<int>(walk));
  update->bindInt(2, static_cast<int>(seenIds.size()));
  update->bindInt(3, runId);
  update->bindStr(4, Text(box));
  update->execute();
  // Without a complete walk yet there is no listing to add to: only a
  // complete walk tells what the site lists.
  if (reference) {
    const SqliteStringW boxText = Text(box);
    for (const std::string& id : seenIds) {
      // Each id is an upsert whose tag only rises: an id tagged 7 and seen again by a walk
      // referring to 7 keeps 7, while one tagged 5 moves up to 7.
      auto listed = db.prepare(kListedSql);
      listed->bindStr(1, boxText);
      listed->bindStr(2, Text(id));
      listed->bindInt(3, *reference);
      listed->execute();
    }
  }
  // The walk's end and every id it tagged land in the file together.
  transaction.commit();
}

void CRunRecord::endLoop(int runId, const std::string& box, const BoxCounts& counts, bool loopDone) {
  auto statement = connection().prepare(kEndLoopSql);
  statement->bindInt(1, loopDone ? 1 : 0);
  statement->bindInt(2, counts.listed);
  statement->bindInt(3, counts.already);
  statement->bindInt(4, counts.stored);
  statement->bindInt(5, counts.failed);
  statement->bindInt(6, counts.pagesFailed);
  statement->bindInt(7, runId);
  statement->bindStr(8, Text(box));
  statement->execute();
}

void CRunRecord::recordFailure(const std::string& box, const std::string& idText, const std::string& reason,
                               const std::string& detail) {
  auto statement = connection().prepare(kRecordFailureSql);
  statement->bindStr(1, Text(box));
  statement->bindStr(2, Text(idText));
  statement->bindStr(3, Text(reason));
  statement->bindStr(4, Text(detail));
  statement->bindStr(5, Text(Now()));
  statement->execute();
}

void CRunRecord::clearFailure(const std::string& box, const std::string& idText) {
  auto statement = connection().prepare(kClearFailureSql);
  statement->bindStr(1, Text(box));
  statement->bindStr(2, Text(idText));
  statement->execute();
}

// The box goes into both parameters of kFailedIdsSql, its empty test and its equality test.
std::vector<CRunRecord::FailedId> CRunRecord::failedIds(const std::string& box) {
  auto statement = connection().prepare(kFailedIdsSql);
  statement->bindStr(1, Text(box));
  statement->bindStr(2, Text(box));
  auto cursor = statement->query();
  std::vector<FailedId> ids;
  while (cursor->next()) {
    ids.push_back(FailedId{TextAt(*cursor, 0), TextAt(*cursor, 1), TextAt(*cursor, 2), TextAt(*cursor, 3),
                           cursor->valueAsInt(4), TextAt(*cursor, 5)});
  }
  return ids;
}

std::optional<CRunRecord::BoxRun> CRunRecord::lastBoxRun(const std::string& box) {
  return FirstBoxRun(connection(), kLastBoxRunSql, box);
}

std::optional<CRunRecord::BoxRun> CRunRecord::lastCompleteWalk(const std::string& box) {
  return FirstBoxRun(connection(), kLastCompleteSql, box);
}

// Picks the run id out of the first row kLastCompleteSql returns; a box without a complete walk
// gives nullopt.
std::optional<int> CRunRecord::lastCompleteRunId(const std::string& box) {
  int runId = 0;
  if (!FirstBoxRun(connection(), kLastCompleteSql, box, &runId)) return std::nullopt;
  return runId;
}

// Lists only ids tagged with the newest complete walk's run. Say run 5 walked completely and saw A
// and B, and run 8 walked completely and saw only A. Then A is tagged 8, B keeps 5, and the result
// is just A.
std::vector<std::string> CRunRecord::listedIds(const std::string& box) {
  std::vector<std::string> ids;
  const std::optional<int> reference = lastCompleteRunId(box);
  // With no complete walk there is no listing of reference, and the result is empty.
  if (!reference) return ids;
  auto statement = connection().prepare(kListedIdsSql);
  statement->bindStr(1, Text(box));
  statement->bindInt(2, *reference);
  auto cursor = statement->query();
  while (cursor->next()) ids.push_back(TextAt(*cursor, 0));
  return ids;
}

std::vector<CRunRecord::BoxRun> CRunRecord::boxRuns(int runId) {
  auto statement = connection().prepare(kBoxRunsSql.c_str());
  statement->bindInt(1, runId);
  auto cursor = statement->query();
  std::vector<BoxRun> rows;
  while (cursor->next()) rows.push_back(ReadBoxRun(*cursor));
  return rows;
}

std::vector<std::string> CRunRecord::notes(int runId) {
  auto statement = connection().prepare(kNotesSql);
  statement->bindInt(1, runId);
  auto cursor = statement->query();
  std::vector<std::string> lines;
  while (cursor->next()) lines.push_back(TextAt(*cursor, 0));
  return lines;
}

// The runs are read in full first; the boxes and notes of each are then fetched by further queries
// on the same connection. A negative count is passed to LIMIT as it stands, which SQLite takes as
// no limit.
std::vector<CRunRecord::Run> CRunRecord::lastRuns(int count) {
  auto statement = connection().prepare(kLastRunsSql);
  statement->bindInt(1, count);
  auto cursor = statement->query();
  std::vector<Run> runs;
  while (cursor->next()) {
    runs.push_back(Run{cursor->valueAsInt(0), TextAt(*cursor, 1), TextAt(*cursor, 2), TextAt(*cursor, 3),
                       TextAt(*cursor, 4), TextAt(*cursor, 5), {}, {}});
  }
  for (Run& run : runs) {
    run.boxes = boxRuns(run.id);
    run.notes = notes(run.id);
  }
  return runs;
}
