#pragma once
// pavoke-cli's commands and arguments (CLI11), and the one place where a
// failure becomes an exit status and one line on standard error.
#include <cstdio>

class CCommandLine {
 public:
  CCommandLine(std::FILE* out, std::FILE* err) : m_out(out), m_err(err) {}
  int Run(int argc, char** argv);

 private:
  std::FILE* m_out;
  std::FILE* m_err;
};
