/*
 * Abort and Shutdown set their flags under MainThreadQueue's mutex and then notify its condition
 * variable, so pauses and waits wake at once. A handle with no state acts as an already ended
 * thread.
 */
#include "retrieval/TThreadHandle.h"

#include "retrieval/MainThreadQueue.h"

void TThreadHandle::Terminate() const {
  if (m_state) m_state->terminated = true;
}

void TThreadHandle::Abort() const {
  if (!m_state) return;
  auto& queue = MainThreadQueue::Instance();
  {
    // Under the lock, so that a pause that is just checking the flag cannot
    // miss the wake-up.
    std::lock_guard lock(queue.Mutex());
    m_state->terminated = true;
    m_state->aborted = true;
  }
  queue.Changed().notify_all();
}

void TThreadHandle::Shutdown() const {
  if (!m_state) return;
  auto& queue = MainThreadQueue::Instance();
  {
    std::lock_guard lock(queue.Mutex());
    m_state->terminated = true;
    m_state->aborted = true;
    m_state->shutdown = true;
  }
  queue.Changed().notify_all();
}

bool TThreadHandle::Ended() const {
  if (!m_state) return true;
  std::lock_guard lock(MainThreadQueue::Instance().Mutex());
  return m_state->ended;
}

void TThreadHandle::WaitFor() const {
  // Loops on hour-long waits, so a thread that never ends keeps the caller here indefinitely.
  while (!WaitFor(std::chrono::hours(1))) {
  }
}

bool TThreadHandle::WaitFor(std::chrono::milliseconds limit) const {
  if (!m_state) return true;
  auto& queue = MainThreadQueue::Instance();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // On the main thread it serves queued calls instead of blocking, as a worker inside Synchronize
  // would otherwise never return and never end.
  if (MainThreadQueue::IsMainThread()) return queue.ServeUntil([this] { return m_state->ended; }, deadline);
  std::unique_lock lock(queue.Mutex());
  return queue.Changed().wait_until(lock, deadline, [this] { return m_state->ended; });
}

std::chrono::nanoseconds TThreadHandle::CpuTime() const {
  if (!m_state) return {};
  // The thread writes cpuTime together with `ended` under this lock, so once Ended() is true the
  // value is final.
  std::lock_guard lock(MainThreadQueue::Instance().Mutex());
  return m_state->cpuTime;
}
