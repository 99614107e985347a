// The thread class the retrieval worker runs on.
#include "retrieval/TThread.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "retrieval/MainThreadQueue.h"

namespace {

// A thread whose body is a function; it deletes itself when the body returns.
class LambdaThread final : public TThread {
 public:
  using Body = std::function<void(LambdaThread&)>;
  // The handle is taken before the thread may start: a running thread can
  // end and delete itself before `new` has even returned.
  LambdaThread(bool createSuspended, Body body, TThreadHandle& handle, std::atomic<bool>* destroyed = nullptr)
      : TThread(createSuspended), m_body(std::move(body)), m_destroyed(destroyed) {
    // The thread deletes itself when `Execute` returns, so no test deletes it; tests keep only the
    // handle.
    SetFreeOnTerminate(true);
    handle = Handle();
    // A thread not created suspended may start here; a suspended one waits for `Resume`.
    AfterConstruction();
  }
  ~LambdaThread() override {
    // Lets a test see the self-deletion; null when the test does not watch for it.
    if (m_destroyed) *m_destroyed = true;
  }
  using TThread::NameThreadForDebugging;
  using TThread::Pause;
  using TThread::Synchronize;

 protected:
  // The body gets the thread itself so it can call the protected members made public above.
  void Execute() override { m_body(*this); }

 private:
  Body m_body;
  std::atomic<bool>* m_destroyed;
};

TEST(TThreadTest, ASuspendedThreadRunsOnlyAfterResume) {
  std::atomic<bool> ran{false};
  TThreadHandle handle;
  auto* thread = new LambdaThread(true, [&](LambdaThread&) { ran = true; }, handle);
  // The timed wait returns false because the suspended thread has not ended, and `ran` shows the
  // body has not started.
  EXPECT_FALSE(handle.WaitFor(std::chrono::milliseconds(100)));
  EXPECT_FALSE(ran);
  thread->Resume();
  handle.WaitFor();
  EXPECT_TRUE(ran);
}

TEST(TThreadTest, ARunningThreadStartsAfterConstructionAndDeletesItselfWhenItsBodyReturns) {
  std::atomic<bool> destroyed{false};
  std::atomic<bool> ran{false};
  TThreadHandle handle;
  // The pointer from `new` is dropped because the thread frees itself.
  new LambdaThread(false, [&](LambdaThread&) { ran = true; }, handle, &destroyed);
  handle.WaitFor();
  EXPECT_TRUE(ran);
  // Seen true right after `WaitFor`, so the deletion is done before the handle reports the end.
  EXPECT_TRUE(destroyed);
  EXPECT_TRUE(handle.Ended());
}

TEST(TThreadTest, SynchronizeRunsTheMethodOnTheMainThreadAndWaitsForIt) {
  std::vector<std::string> events;  // touched by the body only around the synchronised call
  std::thread::id methodThread;
  std::atomic<bool> served{false};
  TThreadHandle handle;
  new LambdaThread(false, [&](LambdaThread& self) {
    served = self.Synchronize([&] {
      methodThread = std::this_thread::get_id();
      events.push_back("method");
    });
    events.push_back("after");
  }, handle);
  // Served from the Qt event loop, as in the program.
  QEventLoop loop;
  QTimer poll;
  // `loop.exec()` would never return on its own; a 5 ms poll quits it once the worker has ended.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (handle.Ended()) loop.quit();
  });
  poll.start(5);
  loop.exec();
  EXPECT_TRUE(served);
  // The method ran on the test's own thread, not on the worker.
  EXPECT_EQ(methodThread, std::this_thread::get_id());
  EXPECT_EQ(events, (std::vector<std::string>{"method", "after"}));
}

TEST(TThreadTest, WaitForOnTheMainThreadServesTheThreadsCalls) {
  int calls = 0;
  TThreadHandle handle;
  new LambdaThread(false, [&](LambdaThread& self) {
                                  // Each call blocks the worker until the main thread runs it.
                                  for (int i = 0; i < 3; ++i) self.Synchronize([&] { ++calls; });
                                }, handle);
  handle.WaitFor();  // would never return if the calls were left waiting for an event loop
  EXPECT_EQ(calls, 3);
}

TEST(TThreadTest, ShutdownDropsCallsTheMainThreadHasNotTakenUp) {
  std::atomic<bool> methodRan{false};
  std::atomic<int> result{-1};
  TThreadHandle handle;
  new LambdaThread(false, [&](LambdaThread& self) {
                                  result = self.Synchronize([&] { methodRan = true; }) ? 1 : 0;
                                }, handle);
  // The sleep gives the worker time to post its call before `Shutdown`.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let the call wait, unserved
  handle.Shutdown();
  handle.WaitFor();
  MainThreadQueue::Instance().Drain();  // a wake-up may still be queued: it must find nothing to run
  // A dropped call makes `Synchronize` return false.
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(methodRan);
}

TEST(TThreadTest, AbortEndsAPauseAtOnce) {
  std::atomic<int> result{-1};
  TThreadHandle handle;
  new LambdaThread(false, [&](LambdaThread& self) {
                                  // An hour-long pause; `Abort` must end it, and `Pause` then
                                  // returns false.
                                  result = self.Pause(std::chrono::hours(1)) ? 1 : 0;
                                }, handle);
  handle.Abort();
  // The 30-second limit turns a hang into a failed test.
  ASSERT_TRUE(handle.WaitFor(std::chrono::seconds(30)));
  EXPECT_EQ(result, 0);
}

TEST(TThreadTest, TerminateLeavesAPauseToRunItsFullLength) {
  std::atomic<int> result{-1};
  std::atomic<bool> terminatedSeen{false};
  TThreadHandle handle;
  auto* thread = new LambdaThread(true, [&](LambdaThread& self) {
    result = self.Pause(std::chrono::milliseconds(300)) ? 1 : 0;
    terminatedSeen = self.Terminated();
  }, handle);
  // The flag is set before the body starts, yet the pause still runs its full 300 ms and returns
  // true.
  handle.Terminate();
  // The clock starts before `Resume`, so the measured time covers the whole pause.
  const auto start = std::chrono::steady_clock::now();
  thread->Resume();
  handle.WaitFor();
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(terminatedSeen);
}

TEST(TThreadTest, AnExceptionLeavingTheBodyEndsOnlyThatThread) {
  std::atomic<bool> destroyed{false};
  TThreadHandle handle;
  // The exception escapes `Execute`; the thread is still deleted and the test process goes on.
  new LambdaThread(false, [](LambdaThread&) { throw std::runtime_error("lost"); }, handle, &destroyed);
  handle.WaitFor();
  EXPECT_TRUE(destroyed);
}

TEST(TThreadTest, AnExceptionInASynchronizedMethodReachesTheCallingThread) {
  std::string caught;
  TThreadHandle handle;
  new LambdaThread(false, [&](LambdaThread& self) {
                                  try {
                                    // The exception is thrown on the main thread while `WaitFor`
                                    // serves the call, and it comes back out of `Synchronize` on
                                    // the worker.
                                    self.Synchronize([] { throw std::runtime_error("report failed"); });
                                  } catch (const std::runtime_error& error) {
                                    caught = error.what();
                                  }
                                }, handle);
  handle.WaitFor();
  EXPECT_EQ(caught, "report failed");
}

TEST(TThreadTest, IdlePriorityAndAShortNameForDebuggers) {
  struct Seen {
    std::string name;
    int policy = -1;
    int nice = 0;
  } seen;
  TThreadHandle handle;
  auto* thread = new LambdaThread(true, [&](LambdaThread&) {
    LambdaThread::NameThreadForDebugging("RetrieveMessageFromMixiThread");
    // The buffer is larger than the 16 bytes a thread name may take with its terminator.
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    seen.name = name;
    seen.policy = sched_getscheduler(0);
    seen.nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  }, handle);
  // Set while the thread is still suspended, so the body already runs at the new priority.
  thread->SetPriority(tpIdle);
  thread->Resume();
  handle.WaitFor();
  EXPECT_EQ(seen.name, "RetrieveMessage");  // the system keeps 15 characters
  // Either an idle scheduling policy or the lowest nice value counts as idle priority.
  EXPECT_TRUE(seen.policy == SCHED_IDLE || seen.nice == 19) << "policy " << seen.policy << ", nice " << seen.nice;
}

}  // namespace
