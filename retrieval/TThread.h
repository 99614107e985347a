#pragma once
// A small thread class: a body (Execute) on a thread of its own, created
// running or suspended, with a stop request the body polls (Terminate /
// Terminated), optional self-deletion when the body returns
// (FreeOnTerminate), idle priority, interruptible pauses, and Synchronize,
// which runs a method on the main thread while the thread waits for it.
//
// A derived class calls AfterConstruction() as the last statement of its
// constructor: a thread that was not created suspended starts there, so the
// body never sees a half-built object.
#include <chrono>
#include <functional>
#include <memory>

#include "retrieval/TThreadHandle.h"
#include "retrieval/TThreadState.h"

enum TThreadPriority {
  tpNormal,
  // Runs only when nothing else wants the processor (SCHED_IDLE, or the
  // weakest nice value where that policy is refused).
  tpIdle,
};

class TThread {
 public:
  explicit TThread(bool createSuspended);
  virtual ~TThread() = default;
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // Starts a thread that was created suspended. Only the first call counts.
  void Resume();
  void Terminate() { m_state->terminated = true; }
  bool Terminated() const { return m_state->terminated; }

  // Both take effect when the thread starts; set them before.
  void SetPriority(TThreadPriority priority) { m_priority = priority; }
  void SetFreeOnTerminate(bool free) { m_freeOnTerminate = free; }

  // Stays valid after the object has deleted itself.
  TThreadHandle Handle() const { return TThreadHandle(m_state); }

 protected:
  virtual void Execute() = 0;
  void AfterConstruction();

  // Runs `method` on the main thread and returns when it is done. Returns
  // false when the call was dropped because the owner shut the thread down.
  bool Synchronize(const std::function<void()>& method);
  // Sleeps for `length`; ends early only when the thread was aborted.
  // Returns false in that case.
  bool Pause(std::chrono::milliseconds length);
  // True once the owner aborted the thread: a transfer should give up.
  const std::atomic<bool>& AbortFlag() const { return m_state->aborted; }

  // Names the calling thread for debuggers (at most 15 characters are kept).
  static void NameThreadForDebugging(const char* name);

 private:
  static void ThreadProc(TThread* self, std::shared_ptr<TThreadState> state, TThreadPriority priority,
                         bool freeOnTerminate);
  static void ApplyPriority(TThreadPriority priority);

  std::shared_ptr<TThreadState> m_state = std::make_shared<TThreadState>();
  bool m_suspended;
  TThreadPriority m_priority = tpNormal;
  bool m_freeOnTerminate = false;
};
