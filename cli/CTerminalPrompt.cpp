#include "cli/CTerminalPrompt.h"

#include <cerrno>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

class TerminalFile {
 public:
  TerminalFile() : m_fd(open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY)) {}
  ~TerminalFile() {
    if (m_fd >= 0) close(m_fd);
  }
  TerminalFile(const TerminalFile&) = delete;
  TerminalFile& operator=(const TerminalFile&) = delete;
  int fd() const { return m_fd; }

 private:
  int m_fd;
};

// Echo off for its lifetime.
class EchoOff {
 public:
  explicit EchoOff(int fd) : m_fd(fd) {
    if (tcgetattr(m_fd, &m_saved) != 0) return;
    termios quiet = m_saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    m_active = tcsetattr(m_fd, TCSAFLUSH, &quiet) == 0;
  }
  ~EchoOff() {
    if (m_active) tcsetattr(m_fd, TCSAFLUSH, &m_saved);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  int m_fd;
  termios m_saved{};
  bool m_active = false;
};

void WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

std::optional<std::string> ReadLine(int fd) {
  std::string line;
  for (;;) {
    char c;
    const ssize_t n = read(fd, &c, 1);
    if (n < 0) return std::nullopt;  // EINTR (Ctrl-C) or a read error
    if (n == 0) return line.empty() ? std::nullopt : std::optional<std::string>(line);
    if (c == '\n') return line;
    if (c != '\r') line += c;
  }
}

}  // namespace

bool CTerminalPrompt::Available() {
  const TerminalFile terminal;
  return terminal.fd() >= 0 && isatty(terminal.fd());
}

std::optional<std::string> CTerminalPrompt::Ask(const std::string& prompt, bool echo) {
  const TerminalFile terminal;
  if (terminal.fd() < 0 || !isatty(terminal.fd())) return std::nullopt;
  WriteAll(terminal.fd(), prompt);
  if (echo) return ReadLine(terminal.fd());
  std::optional<std::string> answer;
  {
    const EchoOff quiet(terminal.fd());
    answer = ReadLine(terminal.fd());
  }
  WriteAll(terminal.fd(), "\n");  // the Enter key was not echoed
  return answer;
}
