/*
 * Wraps the run record for one retrieval run. The constructor opens it and begins a run whose id
 * tags the per-run writes. Every later call goes through Try, which does nothing unless that start
 * succeeded and turns any exception into at most one stderr warning. Reads therefore fall back to
 * their defaults, false or no ids.
 */
#include "retrieval/CRunJournal.h"

#include <cstdio>
#include <exception>

#include "platform/TextConvert.h"
#include "store/SqliteException.h"

CRunJournal::CRunJournal(const std::wstring& archiveFileName, const std::string& mode, const std::string& frontEnd)
    : m_record(CRunRecord::FileNameFor(archiveFileName)) {
  try {
    m_record.open();
    m_runId = m_record.beginRun(mode, frontEnd);
    m_usable = true;
  } catch (const sqlite3plus::SqliteException& e) {
    Warn(e.message().c_str());
  }
}

void CRunJournal::Warn(const char* what) {
  // m_warned limits the whole run to one warning line, whether the open or a later write failed.
  if (m_warned) return;
  m_warned = true;
  std::fprintf(stderr, "pavoke: the run record %s cannot be written (%s); the retrieval goes on without it\n",
               platform::WideToNarrow(m_record.fileName()).c_str(), what);
}

template <typename Action>
void CRunJournal::Try(Action&& write) {
  if (!m_usable) return;
  try {
    write();
  } catch (const sqlite3plus::SqliteException& e) {
    Warn(e.message().c_str());
  } catch (const std::exception& e) {
    Warn(e.what());
  }
}

bool CRunJournal::QuickWalkAllowed(const std::string& box) {
  bool allowed = false;
  Try([&] {
    const auto last = m_record.lastBoxRun(box);
    // A read that throws leaves allowed false, the same as a box with no recorded run.
    allowed = last && last->loopDone &&
              (last->walk == CRunRecord::WalkEnd::Complete || last->walk == CRunRecord::WalkEnd::ReachedArchived);
  });
  return allowed;
}

bool CRunJournal::LastCompleteWalkWasEmpty(const std::string& box) {
  bool empty = false;
  Try([&] {
    const auto last = m_record.lastCompleteWalk(box);
    empty = last && last->walkIds == 0;
  });
  return empty;
}

void CRunJournal::BeginBox(const std::string& box) {
  Try([&] { m_record.beginBox(m_runId, box); });
}

void CRunJournal::EndWalk(const std::string& box, CRunRecord::WalkEnd walk, const std::vector<std::string>& seenIds) {
  Try([&] { m_record.endWalk(m_runId, box, walk, seenIds); });
}

void CRunJournal::EndLoop(const std::string& box, const CRunRecord::BoxCounts& counts, bool loopDone) {
  Try([&] { m_record.endLoop(m_runId, box, counts, loopDone); });
}

std::vector<std::string> CRunJournal::FailedIds(const std::string& box) {
  std::vector<std::string> ids;
  Try([&] {
    for (const CRunRecord::FailedId& failed : m_record.failedIds(box)) {
      m_knownFailed.emplace(box, failed.idText);
      ids.push_back(failed.idText);
    }
  });
  return ids;
}

void CRunJournal::RecordFailure(const std::string& box, const std::string& idText, const PageResult& reason) {
  Try([&] {
    m_record.recordFailure(box, idText, FailureReasonKey(reason.reason), reason.detail);
    // Added only after the write succeeds, so the set holds just ids that the record has.
    m_knownFailed.emplace(box, idText);
  });
}

void CRunJournal::ClearFailure(const std::string& box, const std::string& idText) {
  const auto known = m_knownFailed.find({box, idText});
  // An id not learned through FailedIds or RecordFailure in this run costs no write. It leaves the
  // set only after the clear succeeds, so a failed clear is tried again on the next call.
  if (known == m_knownFailed.end()) return;
  Try([&] {
    m_record.clearFailure(box, idText);
    m_knownFailed.erase(known);
  });
}

void CRunJournal::Note(const std::string& note) {
  Try([&] { m_record.addNote(m_runId, note); });
}

void CRunJournal::EndRun(const std::string& outcome) {
  Try([&] { m_record.endRun(m_runId, outcome); });
}
