#include "retrieval/MainThreadQueue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <algorithm>
#include <exception>
#include <thread>

namespace {
// Static initialisation runs on the thread that starts the process.
const std::thread::id g_processMainThread = std::this_thread::get_id();
}  // namespace

struct MainThreadQueue::PendingCall {
  enum class State { Pending, Running, Done, Dropped };
  std::shared_ptr<TThreadState> caller;
  // Lives on the caller's stack: the caller waits until the call is Done or
  // Dropped, and the main thread only touches it while Running.
  const std::function<void()>* method = nullptr;
  State state = State::Pending;
  std::exception_ptr error;
};

MainThreadQueue& MainThreadQueue::Instance() {
  static MainThreadQueue queue;
  return queue;
}

bool MainThreadQueue::IsMainThread() {
  if (const QCoreApplication* app = QCoreApplication::instance()) return QThread::currentThread() == app->thread();
  return std::this_thread::get_id() == g_processMainThread;
}

bool MainThreadQueue::Call(const std::shared_ptr<TThreadState>& caller, const std::function<void()>& method) {
  if (IsMainThread()) {
    method();
    return true;
  }
  auto call = std::make_shared<PendingCall>();
  call->caller = caller;
  call->method = &method;
  {
    std::lock_guard lock(m_mutex);
    if (caller->shutdown) return false;
    m_calls.push_back(call);
  }
  m_changed.notify_all();
  WakeMainThread();

  using State = PendingCall::State;
  std::unique_lock lock(m_mutex);
  m_changed.wait(lock, [&] {
    return call->state == State::Done || call->state == State::Dropped ||
           (call->state == State::Pending && caller->shutdown);
  });
  if (call->state == State::Pending) {
    // Shut down before the main thread took it up: it will never run.
    call->state = State::Dropped;
    m_calls.erase(std::remove(m_calls.begin(), m_calls.end(), call), m_calls.end());
  }
  if (call->state == State::Dropped) return false;
  // Taken out under the lock: from here only this thread holds the
  // exception, so the main thread's release of the call never touches it.
  const std::exception_ptr error = std::move(call->error);
  call->error = nullptr;
  lock.unlock();
  if (error) std::rethrow_exception(error);
  return true;
}

void MainThreadQueue::Drain() {
  using State = PendingCall::State;
  for (;;) {
    std::shared_ptr<PendingCall> call;
    {
      std::lock_guard lock(m_mutex);
      if (m_calls.empty()) return;
      call = m_calls.front();
      m_calls.pop_front();
      if (call->caller->shutdown) {
        call->state = State::Dropped;
      } else {
        call->state = State::Running;
      }
    }
    if (call->state == State::Running) {
      try {
        (*call->method)();
      } catch (...) {
        call->error = std::current_exception();
      }
      std::lock_guard lock(m_mutex);
      call->state = State::Done;
    }
    m_changed.notify_all();
  }
}

bool MainThreadQueue::ServeUntil(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(m_mutex);
  for (;;) {
    if (done()) return true;
    if (!m_calls.empty()) {
      lock.unlock();
      Drain();
      lock.lock();
      continue;
    }
    if (m_changed.wait_until(lock, deadline) == std::cv_status::timeout) return done();
  }
}

void MainThreadQueue::WakeMainThread() {
  // Posting an event is safe from any thread; the application object lives
  // on the main thread, so the functor runs there from its event loop.
  if (QCoreApplication* app = QCoreApplication::instance()) {
    QMetaObject::invokeMethod(app, [] { MainThreadQueue::Instance().Drain(); }, Qt::QueuedConnection);
  }
}
