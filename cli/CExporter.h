#pragma once
// Runs the export that the options name.
#include "cli/CExportOptions.h"

class CExporter {
 public:
  // Throws CExportError when the output cannot be written and the
  // sqlite3plus exceptions when the archive cannot be read; in both cases, and
  // when stopped, an existing output is left as it was.
  static CExportResult Run(const CExportOptions& options);
};
