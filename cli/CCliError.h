#pragma once
// A command ends with this exit status and this one-line message on standard
// error.
#include <stdexcept>
#include <string>

#include "cli/ExitStatus.h"

class CCliError : public std::runtime_error {
 public:
  CCliError(ExitStatus status, const std::string& message) : std::runtime_error(message), m_status(status) {}
  ExitStatus status() const { return m_status; }

 private:
  ExitStatus m_status;
};
