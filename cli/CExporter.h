#pragma once
// Runs the export that the options name.
#include <functional>

#include "cli/CExportOptions.h"
#include "cli/CMessageFormatter.h"
#include "cli/COutputFile.h"

class CExporter {
 public:
  // Throws CExportError when the output cannot be written and the
  // sqlite3plus exceptions when the archive cannot be read; in both cases, and
  // when stopped, an existing file is left as it was (a Maildir keeps the
  // complete messages added so far; a pipe keeps what it was sent).
  static CExportResult Run(const CExportOptions& options);

  using MessageWriter = std::function<void(const CArchiveReader::Row& row, CArchiveReader::Box box)>;
  // Hands every message of the options' boxes, oldest first, to `write`, and
  // counts what was written and skipped. Stops early (result.stopped) when
  // the options ask to; the caller then leaves its output uncommitted.
  static CExportResult ForEachMessage(const CExportOptions& options, const MessageWriter& write);
  // The same walk for a single-file export: writes the bytes of every message,
  // formatted by formatters from `makeFormatter` on the reading and the
  // writing thread alike, to `file` (not committed).
  static CExportResult WriteEachMessage(const CExportOptions& options, const MessageFormatterFactory& makeFormatter,
                                        COutputFile& file);
};
