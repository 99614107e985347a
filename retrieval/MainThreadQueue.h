#pragma once
// Runs calls from worker threads on the main thread, one at a time and in
// order, while the worker waits (the blocking "synchronise" of TThread).
//
// The main thread serves the queue in two ways: from its Qt event loop (each
// call posts a wake-up to the application object, when there is one), and
// while it waits for a thread to end (TThreadHandle::WaitFor), so that waiting
// for a worker that still has a report to make never deadlocks. A program
// without a Qt application object (a terminal front end) serves the queue by
// waiting for its worker with WaitFor.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "retrieval/TThreadState.h"

class MainThreadQueue {
 public:
  static MainThreadQueue& Instance();
  // The thread of the Qt application object, or else the thread that started
  // the process.
  static bool IsMainThread();

  // Runs `method` on the main thread and returns when it has run (at once
  // when called on the main thread). Returns false, without running it, when
  // `caller` was shut down before the main thread took the call up. What
  // `method` throws is thrown again here.
  bool Call(const std::shared_ptr<TThreadState>& caller, const std::function<void()>& method);

  // On the main thread: runs every call that is waiting.
  void Drain();

  // On the main thread: serves calls until `done` holds or `deadline` passes;
  // `done` is evaluated with Mutex() held. Returns whether `done` holds.
  bool ServeUntil(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline);

  // One lock and one condition for every state change of the thread facility
  // (calls, thread ends, pauses): few threads, rare changes.
  std::mutex& Mutex() { return m_mutex; }
  std::condition_variable& Changed() { return m_changed; }

 private:
  struct PendingCall;
  MainThreadQueue() = default;
  void WakeMainThread();

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<std::shared_ptr<PendingCall>> m_calls;
};
