#pragma once
// The run record: a small SQLite file beside the archive ("mixi_001.db" ->
// "mixi_001.runs.db") that remembers what the retrieval runs did, so that a
// message that could not be had is known, shown and fetched again:
//  - every run: start and end, mode, front end, outcome, counts per box;
//  - every id that failed and is not archived yet: box, reason, attempts;
//  - every id listed online: the last complete walk of its box that saw it;
//  - per run and box: how its list walk ended and whether its message loop
//    ran to its end (a quick run relies on both);
//  - per run: notes on what went wrong beside the run without failing it
//    (e.g. the page file could not be written).
// The archive's own file is never touched. Every method throws
// sqlite3plus::SqliteException when the file cannot be read or written; the
// retrieval treats that as a lost note, never as a failed run.
//
// Used by one thread at a time; a new object per run or per `status`.
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sqlite3plus {
class SqliteConnection;
}

class CRunRecord {
 public:
  // How a box's list walk ended.
  enum class WalkEnd : int {
    Running = 0,          // begun, not ended (yet, or the run was killed)
    Complete = 1,         // the last page listed messages and linked no further
    ReachedArchived = 2,  // a quick walk stopped at the newest archived id
    Cut = 3,              // a failed page, a page without links, a cancel
  };

  struct BoxCounts {
    int listed = 0;       // ids the message loop had (the walk's and retries)
    int already = 0;      // archived before this run
    int stored = 0;
    int failed = 0;
    int pagesFailed = 0;  // list pages that could not be read
  };

  struct BoxRun {
    std::string box;  // "inbox" / "outbox"
    WalkEnd walk = WalkEnd::Running;
    bool loopDone = false;
    int walkIds = 0;  // ids the walk itself found
    BoxCounts counts;
  };

  struct Run {
    int id = 0;
    std::string started;  // local time, "2026-12-13T10:00:00"
    std::string ended;    // "" while running or when the run was killed
    std::string mode;     // "full" / "quick"
    std::string frontEnd; // "window" / "command-line"
    std::string outcome;  // see the retrieval's outcome keys; "running" until it ends
    std::vector<BoxRun> boxes;
    std::vector<std::string> notes;  // in the order they were made
  };

  struct FailedId {
    std::string box;
    std::string idText;  // as the list page gave it
    std::string reason;  // a failure reason key
    std::string detail;
    int attempts = 0;
    std::string lastAttempt;
  };

  // The record's name for an archive (see SiblingFileName): "mixi_001.db" ->
  // "mixi_001.runs.db".
  static std::wstring FileNameFor(const std::wstring& archiveFileName);

  explicit CRunRecord(std::wstring fileName);
  ~CRunRecord();
  CRunRecord(const CRunRecord&) = delete;
  CRunRecord& operator=(const CRunRecord&) = delete;

  // Opens the file, creating it (mode 0600, whatever the umask) and its
  // tables when missing.
  void open();
  const std::wstring& fileName() const { return m_fileName; }

  // ---- written by a run ----
  int beginRun(const std::string& mode, const std::string& frontEnd);
  void endRun(int runId, const std::string& outcome);
  // Something that went wrong beside the run (a line of English text).
  void addNote(int runId, const std::string& note);
  void beginBox(int runId, const std::string& box);
  // The walk's end and the ids it saw. A complete walk makes itself the box's
  // listing of reference; any other walk adds what it saw to the last one.
  void endWalk(int runId, const std::string& box, WalkEnd walk, const std::vector<std::string>& seenIds);
  void endLoop(int runId, const std::string& box, const BoxCounts& counts, bool loopDone);
  // One more failed attempt at an id (its reason replaces the last one).
  void recordFailure(const std::string& box, const std::string& idText, const std::string& reason,
                     const std::string& detail);
  // The id is archived now (or was all along).
  void clearFailure(const std::string& box, const std::string& idText);

  // ---- read ----
  // Failed ids of a box ("" for both), oldest failure first.
  std::vector<FailedId> failedIds(const std::string& box);
  // The box's row of the newest run that began it, if any.
  std::optional<BoxRun> lastBoxRun(const std::string& box);
  // The box's newest complete walk, if any.
  std::optional<BoxRun> lastCompleteWalk(const std::string& box);
  // Ids the last complete walk of the box saw (with what later walks added).
  std::vector<std::string> listedIds(const std::string& box);
  // The newest `count` runs, newest first.
  std::vector<Run> lastRuns(int count);

 private:
  sqlite3plus::SqliteConnection& connection();
  std::optional<int> lastCompleteRunId(const std::string& box);
  std::vector<BoxRun> boxRuns(int runId);
  std::vector<std::string> notes(int runId);

  std::wstring m_fileName;
  std::unique_ptr<sqlite3plus::SqliteConnection> m_connection;
};
