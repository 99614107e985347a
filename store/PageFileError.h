#pragma once
// The page file could not be opened, read or written, or is damaged. The
// message is one English line that names the file and the reason.
#include <stdexcept>

class PageFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
