#pragma once
// Asks the user on the controlling terminal (/dev/tty), also when standard
// input and output are redirected. The password is read with echo off; the
// terminal's settings are restored however the read ends.
#include <optional>
#include <string>

class CTerminalPrompt {
 public:
  // The line typed (without its line break); nothing when there is no
  // terminal, at end of input, or when Ctrl-C interrupted the read. However
  // the read ends, the terminal's cursor is left at the start of a new line.
  static std::optional<std::string> Ask(const std::string& prompt, bool echo);
};
