#pragma once
// Holds an exclusive flock on an open file until it goes away, so that
// programs sharing the file (the window and the command line) take turns.
#include <sys/file.h>

#include <cerrno>

class ExclusiveFileLock {
 public:
  // Waits for the lock; error() tells whether it was had.
  explicit ExclusiveFileLock(int fd) : m_fd(fd) {
    while (::flock(m_fd, LOCK_EX) != 0) {
      if (errno != EINTR) {
        m_error = errno;
        return;
      }
    }
  }
  ~ExclusiveFileLock() {
    if (m_error == 0) ::flock(m_fd, LOCK_UN);
  }
  ExclusiveFileLock(const ExclusiveFileLock&) = delete;
  ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

  // 0 when the lock is held, else the errno of the failed flock.
  int error() const { return m_error; }

 private:
  int m_fd;
  int m_error = 0;
};
