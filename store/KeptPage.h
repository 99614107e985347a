#pragma once
// One HTTP response as the program received it, to be kept in the page file.
#include <string>

struct KeptPage {
  // The URL the final response came from.
  std::string targetUri;
  // Status line and header lines as received, each ending in CR LF, without
  // the blank line after them.
  std::string head;
  // The body as the program read it (de-chunked), bytes untouched.
  std::string body;
  // The body was cut at the program's buffer limit.
  bool truncated = false;
};
