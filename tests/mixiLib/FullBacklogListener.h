#pragma once
// FullBacklogListener: a loopback port where a connect hangs. It listens with
// the smallest accept backlog and never accepts; connections of its own fill
// that backlog, so the kernel drops every further SYN and a client's connect
// waits in SYN retries until its own time limit.
#include <chrono>
#include <cstdint>
#include <vector>

class FullBacklogListener {
 public:
  FullBacklogListener();  // throws std::runtime_error when no socket can be had
  ~FullBacklogListener();
  FullBacklogListener(const FullBacklogListener&) = delete;
  FullBacklogListener& operator=(const FullBacklogListener&) = delete;

  std::uint16_t port() const { return m_port; }
  // Whether one more connect stays unanswered for `wait`: the condition the
  // tests rely on, checked rather than assumed.
  bool ConnectHangs(std::chrono::milliseconds wait) const;

 private:
  int m_listener = -1;
  std::uint16_t m_port = 0;
  std::vector<int> m_fillers;
};
