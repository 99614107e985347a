#pragma once
// Rebuilds an archive's search index in the background whenever it is not in
// step, for a program that must stay usable meanwhile (the window): searches
// read the archive itself until the new index is in place. A rebuild that
// failed (a read-only folder) is not tried again by the same builder.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

class CSearchIndexBuilder {
 public:
  explicit CSearchIndexBuilder(std::wstring archiveFileName);
  // Stops a rebuild in progress (its half-built file is removed) and waits.
  ~CSearchIndexBuilder();
  CSearchIndexBuilder(const CSearchIndexBuilder&) = delete;
  CSearchIndexBuilder& operator=(const CSearchIndexBuilder&) = delete;

  // Checks the index (a few queries) and starts a rebuild when it is not in
  // step and none runs. Never throws.
  void RebuildWhenNeeded();
  bool Running() const { return m_running; }
  // Waits for the rebuild in progress, if any (for tests and benchmarks).
  void Wait();
  // Why the last rebuild failed; empty when none did.
  std::string LastFailure() const;

 private:
  void Run(std::stop_token stop);

  const std::wstring m_archiveFileName;
  std::atomic<bool> m_running{false};
  std::atomic<bool> m_failed{false};
  mutable std::mutex m_mutex;  // guards m_failure
  std::string m_failure;
  std::jthread m_thread;  // last: it stops and joins before the members it uses go
};
