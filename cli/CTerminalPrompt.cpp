#include "cli/CTerminalPrompt.h"

#include <cerrno>
#include <csignal>
#include <iterator>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/CFileDescriptor.h"
#include "platform/WriteAll.h"

namespace {

// The terminal settings to put back should the process be ended while echo
// is off. Written before the handlers are installed, read only by them.
int g_echoFd = -1;
termios g_echoSaved{};

// The signals that end a process at a prompt without Ctrl-C's own handling.
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGQUIT};

// Puts echo back, then ends the process as the signal asks (its default
// action, once this handler returns and the signal is unblocked).
extern "C" void RestoreEchoAndEnd(int signal) {
  if (g_echoFd >= 0) tcsetattr(g_echoFd, TCSAFLUSH, &g_echoSaved);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// Echo off for its lifetime, and back on if a signal ends the process
// meanwhile: a terminal left without echo looks broken to its user.
class EchoOff {
 public:
  explicit EchoOff(int fd) : m_fd(fd) {
    if (tcgetattr(m_fd, &m_saved) != 0) return;
    g_echoSaved = m_saved;
    g_echoFd = m_fd;
    struct sigaction action {};
    action.sa_handler = &RestoreEchoAndEnd;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) sigaction(kEndingSignals[i], &action, &m_previous[i]);
    termios quiet = m_saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    m_active = tcsetattr(m_fd, TCSAFLUSH, &quiet) == 0;
  }
  ~EchoOff() {
    if (m_active) tcsetattr(m_fd, TCSAFLUSH, &m_saved);
    if (g_echoFd != m_fd) return;
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) sigaction(kEndingSignals[i], &m_previous[i], nullptr);
    g_echoFd = -1;
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  int m_fd;
  termios m_saved{};
  bool m_active = false;
  struct sigaction m_previous[std::size(kEndingSignals)] {};
};

// One line; `entered` tells whether the Enter key ended it (rather than
// Ctrl-D, Ctrl-C or a read error).
std::optional<std::string> ReadLine(int fd, bool& entered) {
  entered = false;
  std::string line;
  for (;;) {
    char c;
    const ssize_t n = read(fd, &c, 1);
    if (n < 0) return std::nullopt;  // EINTR (Ctrl-C) or a read error
    if (n == 0) return line.empty() ? std::nullopt : std::optional<std::string>(line);
    if (c == '\n') {
      entered = true;
      return line;
    }
    if (c != '\r') line += c;
  }
}

}  // namespace

std::optional<std::string> CTerminalPrompt::Ask(const std::string& prompt, bool echo) {
  const CFileDescriptor terminal(open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY));
  if (terminal.get() < 0 || !isatty(terminal.get())) return std::nullopt;
  WriteAll(terminal.get(), prompt);  // a prompt that cannot be shown still reads the answer
  std::optional<std::string> answer;
  bool entered = false;
  if (echo) {
    answer = ReadLine(terminal.get(), entered);
  } else {
    const EchoOff quiet(terminal.get());
    answer = ReadLine(terminal.get(), entered);
  }
  // The line was not ended on the screen (Enter not echoed, or Ctrl-D or
  // Ctrl-C instead of Enter): end it, so that what is written next does not
  // stick to the prompt.
  if (!echo || !entered) WriteAll(terminal.get(), "\n");
  return answer;
}
