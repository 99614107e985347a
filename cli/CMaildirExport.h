#pragma once
// Adds one file per message to the cur/ folder of a Maildir (made when
// missing), marked as seen (":2,S"); nothing else in the folder is touched
// (see CMaildirFolder). File names are made from the message alone, so the
// same archive always gives the same names and a later export finds its
// earlier files again:
//   <Unix time of the date>.<box>-<32 hex digits of the id>.pavoke:2,S
// (the Unix time leads so that mail programs order them by date; it is 0 for
// a message without a date mail can carry, see CStoredDate).
#include <string>

#include "cli/CExportOptions.h"

class CMaildirExport {
 public:
  static CExportResult Run(const CExportOptions& options);

  static std::string FileName(const CArchiveReader::Row& row, CArchiveReader::Box box);
};
