#pragma once
// Message bodies keep the line breaks of the web page they came from (CR LF,
// sometimes a lone CR). The exports and the terminal want LF.
#include <string>
#include <string_view>

// `text` with every CR LF and every lone CR turned into LF.
std::string NormalizeLineBreaks(std::string_view text);
// The same into `out` (replacing its text, reusing its storage).
void AssignNormalizedLineBreaks(std::string& out, std::string_view text);
