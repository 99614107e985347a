#pragma once
// An export could not be written (the output place, a write, the final
// rename). The message is one line for the user and names the path.
#include <stdexcept>
#include <string>

class CExportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
