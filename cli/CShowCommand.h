#pragma once
// `pavoke-cli show ID [--json]`: the message with that id (32 hex digits, as
// in the web site's links), looked up as the window does, in the inbox and
// then in the outbox. As text, a mail reader's header block and the body:
//   From: ゆうこ (user 13579)      ("To:" for a message of the outbox)
//   Date: 2009/07/06 09:05        (as stored)
//   Subject: ...
//
//   <body>
// With --json, the message's line of the JSON Lines export.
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
