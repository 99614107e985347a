#pragma once
// The retrieval's side of the run record: what one run writes there and
// reads back. A record that cannot be opened, read or written never stops
// or fails a retrieval: the first failure is told in one line on stderr,
// later calls act as if the record were empty (so a quick run then walks
// every list page, which is slower but misses nothing).
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "mixiLib/PageResult.h"
#include "store/CRunRecord.h"

class CRunJournal {
 public:
  // Opens (or creates) the record beside `archiveFileName` and notes the
  // run's start.
  CRunJournal(const std::wstring& archiveFileName, const std::string& mode, const std::string& frontEnd);

  // Whether a quick run may stop this box's walk at the newest archived id:
  // only when the box's last walk ended as a whole walk (or at the archived
  // id) and its message loop ran to its end.
  bool QuickWalkAllowed(const std::string& box);
  // Whether the box's last complete walk found it empty.
  bool LastCompleteWalkWasEmpty(const std::string& box);

  void BeginBox(const std::string& box);
  void EndWalk(const std::string& box, CRunRecord::WalkEnd walk, const std::vector<std::string>& seenIds);
  void EndLoop(const std::string& box, const CRunRecord::BoxCounts& counts, bool loopDone);
  // The box's ids that failed in earlier runs and are not archived yet.
  std::vector<std::string> FailedIds(const std::string& box);
  void RecordFailure(const std::string& box, const std::string& idText, const PageResult& reason);
  // The id is archived: forget an earlier failure of it.
  void ClearFailure(const std::string& box, const std::string& idText);
  void EndRun(const std::string& outcome);
  // Notes what went wrong beside the run without failing it.
  void Note(const std::string& note);

 private:
  // Runs `write`; a failure is told once and otherwise ignored.
  template <typename Action>
  void Try(Action&& write);
  void Warn(const char* what);

  CRunRecord m_record;
  int m_runId = 0;
  bool m_usable = false;
  bool m_warned = false;
  // Ids known to be in the failed list, so an archived id costs no write.
  std::set<std::pair<std::string, std::string>> m_knownFailed;
};
