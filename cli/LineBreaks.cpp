#include "cli/LineBreaks.h"

std::string NormalizeLineBreaks(std::string_view text) {
  std::string out;
  AssignNormalizedLineBreaks(out, text);
  return out;
}

// Text between CRs is copied unchanged, one LF is written per CR, and an LF right after a CR is
// swallowed.
void AssignNormalizedLineBreaks(std::string& out, std::string_view text) {
  out.clear();
  std::size_t start = 0;
  for (std::size_t cr = text.find('\r'); cr != std::string_view::npos; cr = text.find('\r', start)) {
    out.append(text, start, cr - start);
    out += '\n';
    start = cr + 1;
    // "a\r\n\rb" gives "a\n\nb": the first CR takes its LF along, and the second CR is lone.
    if (start < text.size() && text[start] == '\n') ++start;
  }
  out.append(text, start);
}
