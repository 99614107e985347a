#pragma once
// Owns an open file descriptor and closes it when it goes.
#include <cerrno>
#include <utility>

#include <unistd.h>

class CFileDescriptor {
 public:
  explicit CFileDescriptor(int fd) : m_fd(fd) {}
  ~CFileDescriptor() {
    if (m_fd >= 0) ::close(m_fd);
  }
  CFileDescriptor(const CFileDescriptor&) = delete;
  CFileDescriptor& operator=(const CFileDescriptor&) = delete;

  int get() const { return m_fd; }
  // Closes now, so that a failed close can be reported: 0 or errno.
  int Close() {
    if (m_fd < 0) return 0;
    return ::close(std::exchange(m_fd, -1)) == 0 ? 0 : errno;
  }

 private:
  int m_fd;
};
