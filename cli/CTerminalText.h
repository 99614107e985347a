#pragma once
// Archived texts come from web pages: on a terminal they are shown as plain
// text only. Control characters (escape sequences could otherwise recolour,
// move or retitle the terminal) are replaced, and column widths count East
// Asian wide characters as two cells.
#include <string>
#include <string_view>

class CTerminalText {
 public:
  // For one table cell: every control character, line breaks included,
  // becomes a space.
  static std::string OneLine(std::string_view text);
  // For a message body as DisplayBody gives it (its line breaks LF): LF and
  // tab stay, every other control character becomes U+FFFD.
  static std::string Body(std::string_view text);
  // Terminal cells that `text` (UTF-8, already cleaned) takes.
  static int Width(std::string_view text);
  // `text` followed by spaces up to `width` cells.
  static std::string PadRight(std::string_view text, int width);
  // The longest start of `text` that takes at most `width` cells; a wide
  // character that would stick out is left out whole.
  static std::string Cut(std::string_view text, int width);
};
