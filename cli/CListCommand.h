#pragma once
// `pavoke-cli list inbox|outbox [--filter TEXT] [--json]`: the window's
// listing or, with a filter, its search (title or body contains the text as
// typed), newest first and the messages of one minute by id (the exports'
// order), as aligned text or as a JSON array of the JSON Lines export's
// fields without the body.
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
  // Throws CCliError (2: a filter too long to search for; 3: the archive
  // cannot be read). A filter of three characters or more first brings the
  // search index in step, with its progress on `err`.
  static int Run(const Options& options, std::FILE* out, std::FILE* err);
};
