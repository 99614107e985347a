#pragma once
// The search index: a side file beside the archive ("mixi_001.db" ->
// "mixi_001.search.db", mode 0600) with an SQLite FTS5 trigram index of
// each box's titles and bodies, by the archive's row id. The index holds no
// copy of the texts (it is contentless): it only finds the candidate rows,
// and the search's own rule (SearchFold) decides on the archive's texts.
//
// It is never trusted blindly. The side file keeps, per box, the number of
// rows it indexes and their largest row id; the search uses the index only
// while these equal the archive's. A change made behind the program's back,
// a side file that is missing, damaged or from another version, makes it
// stale; it is then rebuilt, and until then the search reads the archive
// itself. A side file that missed a change of the program's own is removed.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "store/SqliteConnection.h"

class CSearchIndex {
 public:
  enum class Box { Inbox, Outbox };
  enum class Health {
    InStep,      // both boxes: the index covers exactly the archive's rows
    Stale,       // the side file is there but does not match the archive
    Missing,     // no side file
    Unreadable,  // the side file (or the archive) could not be read
  };
  // Called now and then during a rebuild with the rows done and the rows in
  // all; a false answer stops the rebuild.
  using Progress = std::function<bool(std::int64_t done, std::int64_t total)>;

  explicit CSearchIndex(std::wstring archiveFileName);

  static std::wstring FileNameFor(const std::wstring& archiveFileName);
  const std::wstring& fileName() const { return m_sideFileName; }
  // Whether the side file is there (in step or not).
  bool Present() const;

  // Compares the side file with the archive. Never throws.
  Health Check() const;

  // Builds a new side file from the archive and puts it in place of the old
  // one at once, so that no search ever sees half an index. Reads the archive
  // in short steps, so that a retrieval can write meanwhile. False when
  // `progress` stopped it; throws sqlite3plus::SqliteException or
  // std::system_error when the file cannot be built (a read-only folder).
  bool Rebuild(const Progress& progress = {}) const;

  // For the search: attaches the side file to `archive` (a connection on the
  // archive) as "search" and begins a read transaction there. True when the
  // index covers `box` in step with the archive, so that a search in the
  // same transaction may use it. Never throws: any failure answers false.
  bool AttachInStep(sqlite3plus::SqliteConnection& archive, Box box) const;
  // Whether the index can find the rows holding `foldedFilter` (folded by
  // FoldForSearch): it knows nothing shorter than three characters.
  static bool Serves(std::u16string_view foldedFilter);
  // The row ids of `box` that may hold the filter, from the attached side
  // file: "SELECT rowid FROM search.inbox_text WHERE inbox_text MATCH ?<n>"
  // with the MatchExpression bound to parameter `parameter`.
  static std::u16string CandidateRowsSql(Box box, int parameter);
  // The MATCH expression that finds the rows holding `foldedFilter`.
  static std::u16string MatchExpression(std::u16string_view foldedFilter);

  // Keep an index in step with a row the archive just gained or lost (the
  // texts as stored). Never throw: when the side file is missing they answer
  // false; when it cannot be changed they remove it, so that it is rebuilt.
  bool Added(Box box, std::int64_t rowid, std::u16string_view title, std::u16string_view body) const noexcept;
  bool Removed(Box box, std::int64_t rowid, std::u16string_view title, std::u16string_view body) const noexcept;

 private:
  bool ChangeOrDiscard(Box box, int sign, std::int64_t rowid, std::u16string_view title,
                       std::u16string_view body) const noexcept;
  bool Change(Box box, int sign, std::int64_t rowid, std::u16string_view title, std::u16string_view body) const;

  std::wstring m_archiveFileName;
  std::wstring m_sideFileName;
};
