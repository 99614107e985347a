#pragma once
// `pavoke-cli export --format mbox|maildir|jsonl|html --output PATH
// [--box inbox|outbox|both]`. `--output -` writes a single-file export to
// standard output. Ctrl-C ends the export early: an existing file stays as
// it was; a Maildir keeps the complete messages added so far.
#include <cstdio>

#include "cli/CExportOptions.h"

class CExportCommand {
 public:
  // Throws CCliError: 2 for a Maildir to standard output, 3 when the archive
  // cannot be read, 1 when the output cannot be written (standard output
  // included), 130 when stopped.
  static int Run(const CExportOptions& options, std::FILE* err);
};
