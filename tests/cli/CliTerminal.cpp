/*
 * Starts PAVOKE_CLI_PROGRAM in a child process on a new pseudo-terminal and lets a test drive the
 * master side. The constructor forks. ReadUntil appends what the child printed to m_seen,
 * AwaitEcho waits on the terminal's echo flag before Type writes input, and Wait reaps the child.
 * All of them share the master descriptor, which only the destructor closes.
 */
#include "tests/cli/CliTerminal.h"

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

extern char** environ;

CliTerminal::CliTerminal(const std::vector<std::string>& arguments, unsigned short columns) {
  // Made before the fork: the child only calls what is safe after one.
  std::vector<const char*> argv{PAVOKE_CLI_PROGRAM};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);
  winsize size{};
  size.ws_row = 24;
  size.ws_col = columns;
  // When forkpty fails it returns -1, which child() then reports.
  m_child = forkpty(&m_master, nullptr, nullptr, columns > 0 ? &size : nullptr);
  if (m_child == 0) {
    unsetenv("PAVOKE_EMAIL");
    unsetenv("PAVOKE_PASSWORD");
    execve(PAVOKE_CLI_PROGRAM, const_cast<char**>(argv.data()), environ);
    // The child calls _exit rather than exit, so it runs none of the test process's atexit
    // handlers. 127 is its status when execve fails.
    _exit(127);
  }
}

CliTerminal::~CliTerminal() {
  if (m_master >= 0) close(m_master);
}

bool CliTerminal::ReadUntil(const std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (m_seen.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd fd{m_master, POLLIN, 0};
    // The 100 ms poll timeout lets the loop recheck the deadline while the child prints nothing.
    if (poll(&fd, 1, 100) <= 0) continue;
    char buffer[256];
    const ssize_t n = read(m_master, buffer, sizeof buffer);
    // End of file or a read error ends the wait early; on Linux that error is EIO once the child
    // has closed its side.
    if (n <= 0) return false;
    m_seen.append(buffer, static_cast<std::size_t>(n));
  }
  return m_seen.find(text) != std::string::npos;
}

bool CliTerminal::AwaitEcho(bool on) const {
  for (int i = 0; i < 250; ++i) {
    termios now{};
    if (tcgetattr(m_master, &now) != 0) return false;
    if (((now.c_lflag & ECHO) != 0) == on) return true;
    usleep(20000);
  }
  return false;
}

bool CliTerminal::Type(const std::string& text) const {
  return write(m_master, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

int CliTerminal::Wait() {
  int status = 0;
  if (waitpid(m_child, &status, 0) != m_child) return -1;
  return status;
}
