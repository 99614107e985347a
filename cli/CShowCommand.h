#pragma once
// `pavoke-cli show ID [--json]`: the body of the message with that id (32 hex
// digits, as in the web site's links), looked up as the window does, in the
// inbox and then in the outbox.
#include <cstdio>
#include <string>

class CShowCommand {
 public:
  struct Options {
    std::wstring archive;
    std::string id;
    bool json = false;
  };
  // Throws CCliError: 2 for an id that is not 32 hex digits, 1 when no box
  // holds the message.
  static int Run(const Options& options, std::FILE* out);

  // Exactly 32 hex digits (either case), not all zero.
  static bool IsMessageIdText(const std::string& text);
};
