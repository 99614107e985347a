#include "tests/mixiLib/FullBacklogListener.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace {

constexpr int kFillers = 2;  // the backlog of 0 holds one; the second is dropped already

sockaddr_in LoopbackAddress(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

// A non-blocking connect to `port` that is left to run; -1 when no socket.
int StartConnect(std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  const sockaddr_in address = LoopbackAddress(port);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
    close(fd);
    return -1;
  }
  return fd;
}

// Waits up to `ms` for a connect to finish; true when it did (either way).
bool ConnectFinished(int fd, int ms) {
  pollfd entry{fd, POLLOUT, 0};
  return poll(&entry, 1, ms) > 0;
}

}  // namespace

FullBacklogListener::FullBacklogListener() {
  m_listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = LoopbackAddress(0);
  socklen_t size = sizeof address;
  if (m_listener < 0 || bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0 || listen(m_listener, 0) != 0) {
    if (m_listener >= 0) close(m_listener);
    throw std::runtime_error("FullBacklogListener: cannot listen on loopback");
  }
  m_port = ntohs(address.sin_port);
  for (int i = 0; i < kFillers; ++i) {
    const int fd = StartConnect(m_port);
    if (fd < 0) continue;
    m_fillers.push_back(fd);
    ConnectFinished(fd, 100);  // the first one lands in the backlog
  }
}

FullBacklogListener::~FullBacklogListener() {
  for (const int fd : m_fillers) close(fd);
  close(m_listener);
}

bool FullBacklogListener::ConnectHangs(std::chrono::milliseconds wait) const {
  const int fd = StartConnect(m_port);
  if (fd < 0) return false;
  const bool finished = ConnectFinished(fd, static_cast<int>(wait.count()));
  close(fd);
  return !finished;
}
