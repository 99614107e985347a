#include "store/CSearchIndex.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <system_error>
#include <vector>

#include "platform/CFileDescriptor.h"
#include "platform/TemporarySibling.h"
#include "platform/TextConvert.h"
#include "store/SearchFold.h"
#include "store/SiblingFileName.h"
#include "store/SqliteCursor.h"
#include "store/SqliteTransaction.h"

using sqlite3plus::SqliteConnection;

namespace {

// PRAGMA user_version of a complete side file of this layout; a file of any
// other value is rebuilt.
constexpr int kLayout = 1;
// Rows read from the archive in one step of a rebuild.
constexpr int kRowsPerStep = 1000;

const char16_t* const kLayoutSql[] = {
    // Which rows hold a trigram is all the search asks of the index: without
    // positions (detail=none) the file is a seventh of the size, and the
    // search's rule checks the candidates anyway.
    u"CREATE VIRTUAL TABLE inbox_text USING fts5(title, body, content='', tokenize='trigram', detail=none);",
    u"CREATE VIRTUAL TABLE outbox_text USING fts5(title, body, content='', tokenize='trigram', detail=none);",
    u"CREATE TABLE box_state (box TEXT PRIMARY KEY, row_count INTEGER NOT NULL, max_rowid INTEGER NOT NULL);",
};

struct BoxNames {
  const char16_t* archiveTable;  // "mixi_inbox"
  const char16_t* textTable;     // "inbox_text"
  const char16_t* key;           // "inbox", in box_state
};

const BoxNames& NamesOf(CSearchIndex::Box box) {
  static const BoxNames inbox{u"mixi_inbox", u"inbox_text", u"inbox"};
  static const BoxNames outbox{u"mixi_outbox", u"outbox_text", u"outbox"};
  return box == CSearchIndex::Box::Inbox ? inbox : outbox;
}

constexpr CSearchIndex::Box kBoxes[] = {CSearchIndex::Box::Inbox, CSearchIndex::Box::Outbox};

// What the check compares: the rows of a box by number and largest row id.
// SQLite answers both for the archive without reading its rows.
struct RowStats {
  std::int64_t count = 0;
  std::int64_t maxRowid = 0;
  bool operator==(const RowStats&) const = default;

  void Add(std::int64_t rowid) {
    maxRowid = count == 0 ? rowid : std::max(maxRowid, rowid);
    ++count;
  }
};

// At most this many trigrams of a filter go into the MATCH expression: any
// of them narrows the candidates enough, and the rule decides anyway.
constexpr std::size_t kMatchTrigrams = 16;

// The code points of UTF-16 `text`, each as its units.
std::vector<std::u16string_view> CodePoints(std::u16string_view text) {
  std::vector<std::u16string_view> points;
  for (std::size_t i = 0; i < text.size();) {
    const bool pair = text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                      text[i + 1] <= 0xDFFF;
    const std::size_t length = pair ? 2 : 1;
    points.push_back(text.substr(i, length));
    i += length;
  }
  return points;
}

// `text` as one FTS5 string: a double quote inside is written twice.
std::u16string Quoted(std::u16string_view text) {
  std::u16string quoted = u"\"";
  for (const char16_t unit : text) {
    if (unit == u'"') quoted += u'"';
    quoted += unit;
  }
  return quoted + u"\"";
}

void Execute(SqliteConnection& connection, const std::u16string& sql) { connection.prepare(sql.c_str())->execute(); }

// The archive's figures for a table ("mixi_inbox", or "main.mixi_inbox" on
// a connection with the side file attached).
RowStats ArchiveStats(SqliteConnection& connection, const std::u16string& table) {
  // Two statements: count(*) alone is answered from the b-tree's page
  // counts, max(rowid) alone from its last entry.
  const auto single = [&](const std::u16string& sql) {
    auto statement = connection.prepare(sql.c_str());
    auto cursor = statement->query();
    return cursor->next() ? cursor->valueAsInt64(0) : 0;
  };
  return RowStats{single(u"SELECT count(*) FROM " + table + u";"),
                  single(u"SELECT coalesce(max(rowid), 0) FROM " + table + u";")};
}

// The side file's figures for `box`; `schema` is "" or "search.". A side
// file without them gives a count of -1, which no archive matches.
RowStats StoredStats(SqliteConnection& connection, const std::u16string& schema, CSearchIndex::Box box) {
  const std::u16string sql = u"SELECT row_count, max_rowid FROM " + schema + u"box_state WHERE box = ?;";
  auto statement = connection.prepare(sql.c_str());
  statement->bindStr(1, std::u16string_view(NamesOf(box).key));
  auto cursor = statement->query();
  if (!cursor->next()) return RowStats{-1, 0};
  return RowStats{cursor->valueAsInt64(0), cursor->valueAsInt64(1)};
}

void StoreStats(SqliteConnection& connection, CSearchIndex::Box box, const RowStats& stats) {
  auto statement =
      connection.prepare(u"INSERT OR REPLACE INTO box_state (box, row_count, max_rowid) VALUES (?, ?, ?);");
  statement->bindStr(1, std::u16string_view(NamesOf(box).key));
  statement->bindInt64(2, stats.count);
  statement->bindInt64(3, stats.maxRowid);
  statement->execute();
}

int Layout(SqliteConnection& connection, const std::u16string& schema) {
  auto statement = connection.prepare((u"PRAGMA " + schema + u"user_version;").c_str());
  auto cursor = statement->query();
  return cursor->next() ? cursor->valueAsInt(0) : 0;
}

// "UTF-8", "UTF-16le" or "UTF-16be".
std::u16string TextEncoding(SqliteConnection& connection) {
  auto statement = connection.prepare(u"PRAGMA encoding;");
  auto cursor = statement->query();
  return cursor->next() ? std::u16string(cursor->valueAsStrView(0)) : u"UTF-16le";
}

bool Exists(const std::wstring& fileName) {
  std::error_code error;
  return std::filesystem::is_regular_file(std::filesystem::path(fileName), error);
}

void Attach(SqliteConnection& archive, const std::wstring& sideFileName) {
  auto statement = archive.prepare(u"ATTACH DATABASE ? AS search;");
  statement->bindStr(1, sqlite3plus::SqliteStringW(sideFileName));
  statement->execute();
}

// One row of a rebuild step, its texts folded as the index holds them.
struct FoldedRow {
  std::int64_t rowid;
  std::u16string title;
  std::u16string body;
};

// The next rows of `table` after `after`, in row id order; the statement
// (and with it the archive's read lock) is gone when this returns.
std::vector<FoldedRow> NextRows(SqliteConnection& archive, const char16_t* table, std::int64_t after) {
  const std::u16string sql =
      u"SELECT rowid, title, body FROM " + std::u16string(table) + u" WHERE rowid > ? ORDER BY rowid LIMIT " +
      platform::WideToUtf16(std::to_wstring(kRowsPerStep)) + u";";
  auto statement = archive.prepare(sql.c_str());
  statement->bindInt64(1, after);
  auto cursor = statement->query();
  std::vector<FoldedRow> rows;
  rows.reserve(kRowsPerStep);
  while (cursor->next()) {
    rows.push_back(
        FoldedRow{cursor->valueAsInt64(0), FoldForSearch(cursor->valueAsStrView(1)), FoldForSearch(cursor->valueAsStrView(2))});
  }
  return rows;
}

// Indexes every row of `box`; false when `progress` stopped it.
bool CopyBox(SqliteConnection& archive, SqliteConnection& side, CSearchIndex::Box box,
             const CSearchIndex::Progress& progress, std::int64_t& done, std::int64_t total, RowStats& stats) {
  const BoxNames& names = NamesOf(box);
  auto insert = side.prepare((u"INSERT INTO " + std::u16string(names.textTable) + u"(rowid, title, body) VALUES (?, ?, ?);").c_str());
  std::int64_t after = std::numeric_limits<std::int64_t>::min();
  for (;;) {
    const std::vector<FoldedRow> rows = NextRows(archive, names.archiveTable, after);
    if (rows.empty()) return true;
    for (const FoldedRow& row : rows) {
      insert->bindInt64(1, row.rowid);
      insert->bindStr(2, std::u16string_view(row.title));
      insert->bindStr(3, std::u16string_view(row.body));
      insert->execute();
      insert->reset();
      stats.Add(row.rowid);
    }
    after = rows.back().rowid;
    done += static_cast<std::int64_t>(rows.size());
    if (progress && !progress(done, std::max(total, done))) return false;
  }
}

// A new side file under a temporary name beside the real one (mode 0600),
// removed again unless it was put in place.
class NewSideFile {
 public:
  explicit NewSideFile(const std::filesystem::path& target) : m_target(target) {
    std::string pattern = TemporarySiblingPattern(target);
    const CFileDescriptor file(mkstemp(pattern.data()));
    if (file.get() < 0) {
      throw std::system_error(errno, std::generic_category(), "cannot create a file beside " + target.string());
    }
    m_path = pattern;
  }
  ~NewSideFile() {
    if (m_path.empty()) return;
    std::error_code ignored;
    std::filesystem::remove(m_path, ignored);
  }
  NewSideFile(const NewSideFile&) = delete;
  NewSideFile& operator=(const NewSideFile&) = delete;

  std::wstring fileName() const { return m_path.wstring(); }

  // Makes the file durable and renames it onto the target in one step.
  void PutInPlace() {
    const CFileDescriptor file(::open(m_path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0 || ::fsync(file.get()) != 0) {
      throw std::system_error(errno, std::generic_category(), "cannot write " + m_path.string());
    }
    std::filesystem::rename(m_path, m_target);
    m_path.clear();
  }

 private:
  std::filesystem::path m_target;
  std::filesystem::path m_path;
};

}  // namespace

CSearchIndex::CSearchIndex(std::wstring archiveFileName)
    : m_archiveFileName(std::move(archiveFileName)), m_sideFileName(FileNameFor(m_archiveFileName)) {}

std::wstring CSearchIndex::FileNameFor(const std::wstring& archiveFileName) {
  return SiblingFileName(archiveFileName, L".search.db");
}

bool CSearchIndex::Present() const { return Exists(m_sideFileName); }

bool CSearchIndex::Serves(std::u16string_view foldedFilter) { return SearchCharacterCount(foldedFilter) >= 3; }

std::u16string CSearchIndex::CandidateRowsSql(Box box, int parameter) {
  const std::u16string table(NamesOf(box).textTable);
  return u"SELECT rowid FROM search." + table + u" WHERE " + table + u" MATCH ?" +
         platform::WideToUtf16(std::to_wstring(parameter));
}

std::u16string CSearchIndex::MatchExpression(std::u16string_view foldedFilter) {
  // A row that holds the filter holds each of its trigrams: the rows that
  // hold all of them (or of an even spread of them) are the candidates.
  const std::vector<std::u16string_view> points = CodePoints(foldedFilter);
  if (!Serves(foldedFilter)) return Quoted(foldedFilter);  // finds nothing, as the index cannot
  const std::size_t trigrams = points.size() - 2;
  const std::size_t step = (trigrams + kMatchTrigrams - 1) / kMatchTrigrams;
  std::u16string expression;
  for (std::size_t first = 0; first < trigrams; first += step) {
    if (!expression.empty()) expression += u" AND ";
    const std::size_t begin = static_cast<std::size_t>(points[first].data() - foldedFilter.data());
    const std::size_t end = static_cast<std::size_t>(points[first + 2].data() - foldedFilter.data()) + points[first + 2].size();
    expression += Quoted(foldedFilter.substr(begin, end - begin));
  }
  return expression;
}

CSearchIndex::Health CSearchIndex::Check() const {
  if (!Exists(m_sideFileName)) return Health::Missing;
  try {
    SqliteConnection archive(m_archiveFileName, SqliteConnection::Existing::Only);
    Attach(archive, m_sideFileName);
    Execute(archive, u"BEGIN;");
    if (Layout(archive, u"search.") != kLayout) return Health::Stale;
    for (const Box box : kBoxes) {
      if (!(StoredStats(archive, u"search.", box) == ArchiveStats(archive, u"main." + std::u16string(NamesOf(box).archiveTable)))) {
        return Health::Stale;
      }
    }
    return Health::InStep;
  } catch (...) {
    return Health::Unreadable;
  }
}

bool CSearchIndex::AttachInStep(SqliteConnection& archive, Box box) const {
  if (!Exists(m_sideFileName)) return false;
  try {
    Attach(archive, m_sideFileName);
    Execute(archive, u"BEGIN;");
    if (Layout(archive, u"search.") != kLayout) return false;
    return StoredStats(archive, u"search.", box) == ArchiveStats(archive, u"main." + std::u16string(NamesOf(box).archiveTable));
  } catch (...) {
    return false;
  }
}

bool CSearchIndex::Rebuild(const Progress& progress) const {
  NewSideFile file{std::filesystem::path(m_sideFileName)};
  {
    SqliteConnection archive(m_archiveFileName, SqliteConnection::Existing::Only);
    SqliteConnection side(file.fileName());
    // SQLite attaches only a file of the archive's own text encoding.
    Execute(side, u"PRAGMA encoding = '" + TextEncoding(archive) + u"';");
    // The file is put in place only when it is complete; until then nothing
    // needs a journal or a sync.
    Execute(side, u"PRAGMA journal_mode = OFF;");
    Execute(side, u"PRAGMA synchronous = OFF;");
    for (const char16_t* sql : kLayoutSql) Execute(side, sql);
    Execute(side, u"BEGIN;");
    std::int64_t total = 0;
    for (const Box box : kBoxes) total += ArchiveStats(archive, NamesOf(box).archiveTable).count;
    std::int64_t done = 0;
    for (const Box box : kBoxes) {
      RowStats stats;
      if (!CopyBox(archive, side, box, progress, done, total, stats)) return false;
      StoreStats(side, box, stats);
    }
    Execute(side, u"COMMIT;");
    Execute(side, u"PRAGMA user_version = " + platform::WideToUtf16(std::to_wstring(kLayout)) + u";");
  }
  file.PutInPlace();
  return true;
}

bool CSearchIndex::Added(Box box, std::int64_t rowid, std::u16string_view title, std::u16string_view body) const noexcept {
  return ChangeOrDiscard(box, +1, rowid, title, body);
}

bool CSearchIndex::Removed(Box box, std::int64_t rowid, std::u16string_view title,
                           std::u16string_view body) const noexcept {
  return ChangeOrDiscard(box, -1, rowid, title, body);
}

bool CSearchIndex::ChangeOrDiscard(Box box, int sign, std::int64_t rowid, std::u16string_view title,
                                   std::u16string_view body) const noexcept {
  try {
    return Change(box, sign, rowid, title, body);
  } catch (...) {
    // Two changes the index missed could leave its figures equal to the
    // archive's (a row lost and another stored under the same row id). A
    // side file that has missed one goes, so that it is built anew.
    std::error_code ignored;
    std::filesystem::remove(std::filesystem::path(m_sideFileName), ignored);
    return false;
  }
}

bool CSearchIndex::Change(Box box, int sign, std::int64_t rowid, std::u16string_view title,
                          std::u16string_view body) const {
  if (!Exists(m_sideFileName)) return false;
  SqliteConnection side(m_sideFileName, SqliteConnection::Existing::Only);
  sqlite3plus::SqliteTransaction transaction(side);
  if (Layout(side, u"") != kLayout) return false;
  const BoxNames& names = NamesOf(box);
  const std::u16string table(names.textTable);
  // A contentless index forgets a row only when told the texts it indexed.
  auto statement = side.prepare(
      (sign > 0 ? u"INSERT INTO " + table + u"(rowid, title, body) VALUES (?, ?, ?);"
                : u"INSERT INTO " + table + u"(" + table + u", rowid, title, body) VALUES ('delete', ?, ?, ?);")
          .c_str());
  statement->bindInt64(1, rowid);
  statement->bindStr(2, std::u16string_view(FoldForSearch(title)));
  statement->bindStr(3, std::u16string_view(FoldForSearch(body)));
  statement->execute();

  RowStats stats = StoredStats(side, u"", box);
  if (stats.count < 0) return false;  // no figures: the file stays stale
  stats.count += sign;
  if (sign > 0) {
    stats.maxRowid = stats.count == 1 ? rowid : std::max(stats.maxRowid, rowid);
  } else if (rowid == stats.maxRowid) {
    auto largest = side.prepare((u"SELECT rowid FROM " + table + u" ORDER BY rowid DESC LIMIT 1;").c_str());
    auto cursor = largest->query();
    stats.maxRowid = cursor->next() ? cursor->valueAsInt64(0) : 0;
  }
  StoreStats(side, box, stats);
  transaction.commit();
  return true;
}
