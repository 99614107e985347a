#pragma once
// pavoke-cli's commands and arguments (CLI11), and the one place where a
// failure becomes an exit status and one line on standard error.
#include <cstdio>

class CCommandLine {
 public:
  CCommandLine(std::FILE* out, std::FILE* err) : m_out(out), m_err(err) {}
  // Runs the command the arguments name and returns the exit status. What
  // was written to `out` has been flushed by then: a command that succeeded
  // but whose output could not be written fails (1) with one line on `err`.
  int Run(int argc, char** argv);

 private:
  int RunCommand(int argc, char** argv);
  int FinishOutput(int status);

  std::FILE* m_out;
  std::FILE* m_err;
};
