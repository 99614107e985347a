/*
 * Runs the index rebuild on at most one background thread per builder. RebuildWhenNeeded checks
 * the side file's health on the caller's thread and, unless a rebuild runs or one has failed,
 * starts Run on a jthread. Run lets a stop request end the rebuild through its progress callback.
 * It records any failure under the mutex before it clears m_running.
 */
#include "store/CSearchIndexBuilder.h"

#include <exception>

#include "store/CSearchIndex.h"
#include "store/SqliteException.h"

CSearchIndexBuilder::CSearchIndexBuilder(std::wstring archiveFileName) : m_archiveFileName(std::move(archiveFileName)) {}

CSearchIndexBuilder::~CSearchIndexBuilder() {
  if (m_thread.joinable()) {
    m_thread.request_stop();
    m_thread.join();
  }
}

void CSearchIndexBuilder::RebuildWhenNeeded() {
  if (m_running || m_failed) return;
  if (CSearchIndex(m_archiveFileName).Check() == CSearchIndex::Health::InStep) return;
  // Waits only for the thread's exit: m_running is already false, so Run has finished its work.
  if (m_thread.joinable()) m_thread.join();  // the last rebuild has ended
  m_running = true;
  try {
    m_thread = std::jthread([this](std::stop_token stop) { Run(stop); });
  } catch (...) {
    m_running = false;  // no thread: the search goes on reading the archive
  }
}

void CSearchIndexBuilder::Wait() {
  if (m_thread.joinable()) m_thread.join();
}

std::string CSearchIndexBuilder::LastFailure() const {
  const std::lock_guard lock(m_mutex);
  return m_failure;
}

void CSearchIndexBuilder::Run(std::stop_token stop) {
  std::string failure;
  try {
    // The callback ignores the counts. Once the destructor requests a stop it answers false, and
    // Rebuild returns without throwing, so no failure is recorded.
    CSearchIndex(m_archiveFileName).Rebuild([&](std::int64_t, std::int64_t) { return !stop.stop_requested(); });
  } catch (const sqlite3plus::SqliteException& e) {
    failure = e.message();
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "unknown failure";
  }
  if (!failure.empty()) {
    const std::lock_guard lock(m_mutex);
    m_failure = failure;
    m_failed = true;
  }
  m_running = false;
}
