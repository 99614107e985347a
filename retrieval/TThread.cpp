#include "retrieval/TThread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <exception>
#include <thread>

#include "retrieval/MainThreadQueue.h"

TThread::TThread(bool createSuspended) : m_suspended(createSuspended) {}

void TThread::AfterConstruction() {
  if (!m_suspended) {
    m_suspended = true;  // so that Resume starts it
    Resume();
  }
}

void TThread::Resume() {
  if (!m_suspended) return;
  m_suspended = false;
  // The thread is never joined: its end is announced through the shared
  // state (TThreadHandle::WaitFor), because a self-deleting object cannot
  // hold its own std::thread.
  std::thread(&TThread::ThreadProc, this, m_state, m_priority, m_freeOnTerminate).detach();
}

void TThread::ThreadProc(TThread* self, std::shared_ptr<TThreadState> state, TThreadPriority priority,
                         bool freeOnTerminate) {
  ApplyPriority(priority);
  try {
    self->Execute();
  } catch (...) {
    // A body is expected to handle its own failures; one that lets an
    // exception out still ends its thread rather than the program.
  }
  if (freeOnTerminate) delete self;

  timespec cpu{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
  auto& queue = MainThreadQueue::Instance();
  // Notified under the lock: once a waiter sees `ended`, this thread no
  // longer touches the queue, so the program may end (and destroy the
  // queue) straight away.
  const std::lock_guard lock(queue.Mutex());
  state->cpuTime = std::chrono::seconds(cpu.tv_sec) + std::chrono::nanoseconds(cpu.tv_nsec);
  state->ended = true;
  queue.Changed().notify_all();
}

void TThread::ApplyPriority(TThreadPriority priority) {
  if (priority != tpIdle) return;
  // SCHED_IDLE is the closest match to an idle thread priority. Should the
  // system refuse it, the weakest nice value of this thread comes close.
  sched_param param{};
  param.sched_priority = 0;
  if (pthread_setschedparam(pthread_self(), SCHED_IDLE, &param) != 0) {
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
  }
}

bool TThread::Synchronize(const std::function<void()>& method) {
  return MainThreadQueue::Instance().Call(m_state, method);
}

bool TThread::Pause(std::chrono::milliseconds length) {
  auto& queue = MainThreadQueue::Instance();
  const auto deadline = std::chrono::steady_clock::now() + length;
  std::unique_lock lock(queue.Mutex());
  return !queue.Changed().wait_until(lock, deadline, [this] { return m_state->aborted.load(); });
}

void TThread::NameThreadForDebugging(const char* name) {
  char shortName[16] = {};
  for (int i = 0; i < 15 && name[i] != '\0'; ++i) shortName[i] = name[i];
  pthread_setname_np(pthread_self(), shortName);
}
