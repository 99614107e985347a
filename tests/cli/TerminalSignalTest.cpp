// A signal that ends pavoke-cli at its hidden password prompt leaves the
// terminal as it found it (echo on), then the process ends as the signal asks.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

#include "tests/support/TempDir.h"

extern char** environ;

namespace {

// Reads from the terminal's master side until `text` has appeared (or the
// child closed it, or 20 s passed).
bool ReadUntil(int master, const std::string& text, std::string& seen) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (seen.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd fd{master, POLLIN, 0};
    if (poll(&fd, 1, 100) <= 0) continue;
    char buffer[256];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) return false;
    seen.append(buffer, static_cast<std::size_t>(n));
  }
  return seen.find(text) != std::string::npos;
}

class TerminalSignalTest : public ::testing::TestWithParam<int> {};

TEST_P(TerminalSignalTest, EchoIsRestoredAndTheSignalEndsTheProgram) {
  TempDir dir;
  std::ofstream(dir.file("empty.ini")) << "";
  const std::string settings = dir.file("empty.ini").string();
  const std::string archive = dir.file("mixi_001.db").string();

  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    unsetenv("PAVOKE_EMAIL");
    unsetenv("PAVOKE_PASSWORD");
    const char* argv[] = {PAVOKE_CLI_PROGRAM, "retrieve", "--settings", settings.c_str(), "--archive",
                          archive.c_str(), nullptr};
    execve(PAVOKE_CLI_PROGRAM, const_cast<char**>(argv), environ);
    _exit(127);
  }
  std::string seen;
  ASSERT_TRUE(ReadUntil(master, "E-mail: ", seen)) << seen;
  ASSERT_EQ(write(master, "me@example.com\n", 15), 15);
  ASSERT_TRUE(ReadUntil(master, "Password: ", seen)) << seen;
  // Echo is off now; give the prompt a moment to wait in its read.
  termios during{};
  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(tcgetattr(master, &during), 0);
    if ((during.c_lflag & ECHO) == 0) break;
    usleep(20000);
  }
  ASSERT_EQ(during.c_lflag & ECHO, 0u) << "the password prompt did not turn echo off";

  kill(child, GetParam());
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam()) << "status " << status;
  termios after{};
  ASSERT_EQ(tcgetattr(master, &after), 0);
  EXPECT_NE(after.c_lflag & ECHO, 0u) << "echo was left off";
  close(master);
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalSignalTest, ::testing::Values(SIGTERM, SIGHUP, SIGQUIT),
                         [](const auto& signal) { return std::string(sigabbrev_np(signal.param)); });

}  // namespace
