/*
 * Installs a SIGINT handler that only adds one to an atomic counter, and puts the earlier handler
 * back on destruction; Count reads the counter without locking.
 */
#include "cli/CInterruptSignal.h"

#include <atomic>

namespace {

std::atomic<int> g_interrupts{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free counter");

extern "C" void OnInterrupt(int) { g_interrupts.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

CInterruptSignal::CInterruptSignal() {
  // Resets the count, so each new object starts from zero presses.
  g_interrupts = 0;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked read returns EINTR
  sigaction(SIGINT, &action, &m_previous);
}

CInterruptSignal::~CInterruptSignal() { sigaction(SIGINT, &m_previous, nullptr); }

int CInterruptSignal::Count() { return g_interrupts.load(std::memory_order_relaxed); }
