#pragma once
// Counts Ctrl-C presses (SIGINT) while an object of this class lives, instead
// of ending the process at once: the first asks the command to stop, the
// second to give up what is in flight. The handler only bumps a lock-free
// counter, which the main thread polls. Blocking reads (the password prompt)
// are interrupted rather than restarted, so they can return.
#include <csignal>

class CInterruptSignal {
 public:
  CInterruptSignal();
  ~CInterruptSignal();  // puts the previous handler back
  CInterruptSignal(const CInterruptSignal&) = delete;
  CInterruptSignal& operator=(const CInterruptSignal&) = delete;

  // How many times Ctrl-C was pressed since the object was made.
  static int Count();

 private:
  struct sigaction m_previous {};
};
