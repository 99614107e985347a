#pragma once
// What the owner of a thread and the thread itself share. It outlives the
// TThread object (which deletes itself when its body returns), so the owner
// can still ask the thread to stop, or wait for its end, through a
// TThreadHandle after the object is gone.
#include <atomic>
#include <chrono>

struct TThreadState {
  // Set by Terminate: the body is asked to stop at its next check.
  std::atomic<bool> terminated{false};
  // Set by Abort: pauses end at once and a transfer in flight gives up.
  std::atomic<bool> aborted{false};
  // Set by Shutdown: the main thread serves no more Synchronize calls for
  // this thread; pending and later ones are dropped.
  std::atomic<bool> shutdown{false};
  // The following are guarded by MainThreadQueue's mutex.
  bool ended = false;
  std::chrono::nanoseconds cpuTime{0};
};
