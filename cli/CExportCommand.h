#pragma once
// `pavoke-cli export --format mbox|maildir|jsonl|html --output PATH
// [--box inbox|outbox|both]`. Ctrl-C abandons the export: nothing is written
// and an existing output stays as it was.
#include <cstdio>

#include "cli/CExportOptions.h"

class CExportCommand {
 public:
  // Throws CCliError: 3 when the archive cannot be read, 1 when the output
  // cannot be written, 130 when stopped.
  static int Run(const CExportOptions& options, std::FILE* err);
};
