#pragma once
// The line list that a message body is written into (the main window's memo).
#include <string>

class TStrings {
 public:
  virtual ~TStrings() = default;
  // Replaces the whole text; the receiver splits it into lines as it shows it.
  virtual void SetText(const std::string& text) = 0;
};
