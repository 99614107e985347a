#pragma once
// Runs the real pavoke-cli as a child process: its own session (so it has no
// controlling terminal and cannot prompt), a chosen current folder and
// environment, standard output and error captured.
#include <string>
#include <vector>

#include <sys/types.h>

struct CliResult {
  int status = -1;  // exit status; 128 + signal when killed by one
  std::string out;
  std::string err;
};

class CliProcess {
 public:
  struct Options {
    std::string folder = ".";
    // Added to (or replacing in) the test's own environment; PAVOKE_EMAIL
    // and PAVOKE_PASSWORD are always removed first.
    std::vector<std::string> environment;
    bool asNobody = false;  // drop root to uid/gid 65534 before exec
    // The test build, with the switches tests need; PAVOKE_INSTALLED_CLI_PROGRAM
    // is the program that is installed.
    std::string program = PAVOKE_CLI_PROGRAM;
    // A file to open for the child's standard output instead of the pipe,
    // e.g. "/dev/full" (a write that fails); CliResult::out stays empty.
    std::string standardOutput = {};
  };

  CliProcess(const std::vector<std::string>& arguments, const Options& options);
  ~CliProcess();  // kills a child that is still running
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  void Interrupt();  // sends SIGINT, as Ctrl-C does
  // Reads both pipes to their end and waits for the child. A child still
  // running after `limit` is killed (status 128 + 9): a hang fails the test
  // instead of stalling the suite.
  CliResult Wait(int limitSeconds = 120);

  static CliResult Run(const std::vector<std::string>& arguments, const Options& options);

 private:
  pid_t m_pid = -1;
  int m_out = -1;
  int m_err = -1;
};
