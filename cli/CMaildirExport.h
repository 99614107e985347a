#pragma once
// A Maildir folder (cur/, new/, tmp/) with one file per message in cur/,
// marked as seen (":2,S"). File names are made from the message alone, so the
// same archive always gives the same names:
//   <Unix time of the date>.<box>-<32 hex digits of the id>.pavoke:2,S
// (the Unix time leads so that mail programs order them by date).
#include <string>

#include "cli/CExportOptions.h"

class CMaildirExport {
 public:
  static CExportResult Run(const CExportOptions& options);

  static std::string FileName(const CArchiveReader::Row& row, CArchiveReader::Box box);
};
