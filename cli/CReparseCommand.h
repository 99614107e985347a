#pragma once
// `pavoke-cli reparse [--apply]`: parses the message pages kept in the page
// file beside the archive again with today's parser and prints one line per
// archived message whose row differs (box, id, which fields), then a
// summary. With --apply it replaces those rows (see CPageReparser). Nothing
// is asked of the site. An archive without a page file is told so; exit 0.
#include <cstdio>
#include <string>

class CReparseCommand {
 public:
  struct Options {
    std::wstring archive;
    bool apply = false;
  };
  // Throws CCliError (1: the page file cannot be read; 3: the archive
  // cannot be read or written).
  static int Run(const Options& options, std::FILE* out);
};
