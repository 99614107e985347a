#pragma once
// Thrown inside a retrieval run to end it at once in the error stage.
#include <stdexcept>
#include <string>

#include "mixiLib/PageResult.h"
#include "retrieval/RunOutcome.h"

class RunFailure : public std::runtime_error {
 public:
  RunFailure(RunEnd end, const std::string& detail) : std::runtime_error(detail), m_end(end) {}
  // A sign-in that failed (see CMixi::LastSignIn): a site error that keeps
  // the web client's reason, so that each front end can word it.
  explicit RunFailure(const PageResult& signIn)
      : std::runtime_error(signIn.detail), m_end(RunEnd::SiteError), m_reason(signIn) {}
  RunEnd end() const { return m_end; }
  const PageResult& reason() const { return m_reason; }

 private:
  RunEnd m_end;
  PageResult m_reason;
};
