#pragma once
// Thrown inside a retrieval run to end it at once in the error stage.
#include <stdexcept>
#include <string>

#include "retrieval/RunOutcome.h"

class RunFailure : public std::runtime_error {
 public:
  RunFailure(RunEnd end, const std::string& detail) : std::runtime_error(detail), m_end(end) {}
  RunEnd end() const { return m_end; }

 private:
  RunEnd m_end;
};
