#pragma once
// `pavoke-cli list inbox|outbox [--filter TEXT] [--json]`: the window's
// listing (newest first) or, with a filter, its search (title or body
// contains the text, SQLite's LIKE), as aligned text or as a JSON array.
#include <cstdio>
#include <optional>
#include <string>

#include "store/CArchiveReader.h"

class CListCommand {
 public:
  struct Options {
    std::wstring archive;
    CArchiveReader::Box box = CArchiveReader::Box::Inbox;
    std::optional<std::string> filter;
    bool json = false;
  };
  // Throws CCliError.
  static int Run(const Options& options, std::FILE* out);
};
