#pragma once
// The owner's hold on a thread that may delete itself: asks it to stop and
// waits for its end, also after the TThread object is gone.
#include <chrono>
#include <memory>

#include "retrieval/TThreadState.h"

class TThreadHandle {
 public:
  TThreadHandle() = default;
  explicit TThreadHandle(std::shared_ptr<TThreadState> state) : m_state(std::move(state)) {}

  bool Valid() const { return m_state != nullptr; }

  // Asks the body to stop; it notices at its next check of Terminated.
  void Terminate() const;
  // Terminate, and also end the body's pauses at once and make a transfer in
  // flight give up: for a run nobody waits for any more.
  void Abort() const;
  // Abort, and drop the thread's Synchronize calls that the main thread has
  // not taken up yet (and any later ones): for when the main thread is about
  // to wait for the thread without serving its calls, at program exit.
  void Shutdown() const;

  bool Ended() const;
  // Waits for the end of the thread's body (and of its self-deletion). On the
  // main thread it serves the thread's Synchronize calls meanwhile.
  void WaitFor() const;
  // The same with a limit; returns whether the thread has ended.
  bool WaitFor(std::chrono::milliseconds limit) const;

  // CPU time the thread used; known once it has ended.
  std::chrono::nanoseconds CpuTime() const;

 private:
  std::shared_ptr<TThreadState> m_state;
};
