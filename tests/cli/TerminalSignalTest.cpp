// A signal that ends pavoke-cli at its hidden password prompt leaves the
// terminal as it found it (echo on), then the process ends as the signal asks.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>

#include <fstream>
#include <string>

#include "tests/cli/CliTerminal.h"
#include "tests/support/TempDir.h"

namespace {

class TerminalSignalTest : public ::testing::TestWithParam<int> {};

TEST_P(TerminalSignalTest, EchoIsRestoredAndTheSignalEndsTheProgram) {
  TempDir dir;
  std::ofstream(dir.file("empty.ini")) << "";
  const std::string settings = dir.file("empty.ini").string();
  const std::string archive = dir.file("mixi_001.db").string();

  CliTerminal terminal({"retrieve", "--settings", settings, "--archive", archive});
  const pid_t child = terminal.child();
  ASSERT_GE(child, 0);
  ASSERT_TRUE(terminal.ReadUntil("E-mail: ")) << terminal.seen();
  ASSERT_TRUE(terminal.Type("me@example.com\n"));
  ASSERT_TRUE(terminal.ReadUntil("Password: ")) << terminal.seen();
  // Echo is off now; give the prompt a moment to wait in its read.
  ASSERT_TRUE(terminal.AwaitEcho(false)) << "the password prompt did not turn echo off";

  kill(child, GetParam());
  const int status = terminal.Wait();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam()) << "status " << status;
  termios after{};
  ASSERT_EQ(tcgetattr(terminal.master(), &after), 0);
  EXPECT_NE(after.c_lflag & ECHO, 0u) << "echo was left off";
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalSignalTest, ::testing::Values(SIGTERM, SIGHUP, SIGQUIT),
                         [](const auto& signal) { return std::string(sigabbrev_np(signal.param)); });

}  // namespace
