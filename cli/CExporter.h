#pragma once
// Runs the export that the options name, and walks the archive's messages for
// every format: one read-ahead over the options' boxes (CRowPrefetcher).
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
  // Hands every message of the options' boxes, box by box in `order`, to
  // `write` (without bodies unless `withBody`), and counts what was written
  // and skipped. Stops early (result.stopped) when the options ask to; the
  // caller then leaves its output uncommitted.
  static CExportResult ForEachMessage(const CExportOptions& options, CArchiveReader::Order order, bool withBody,
                                      const MessageWriter& write);
  // The same walk, oldest first, for a single-file export: writes the bytes
  // `formatter` makes of every message to `file` (not committed).
  static CExportResult WriteEachMessage(const CExportOptions& options, CMessageFormatter& formatter,
                                        COutputFile& file);
  // A whole single-file export: the walk into the options' output, which is
  // put in place only when the walk was not stopped.
  static CExportResult WriteFile(const CExportOptions& options, CMessageFormatter& formatter);
};
