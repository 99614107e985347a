#pragma once
// JSON Lines: one object per message and line, each box oldest first:
//   {"box":"inbox","id":"<32 hex digits>","user_id":123,"nickname":"…",
//    "title":"…","date":"2006-01-02T03:04:00+09:00","body":"…"}
// "date" is null when the archive holds no valid date for the message; the
// texts are exactly as stored (UTF-8).
#include <string>

#include "cli/CExportOptions.h"

class CJsonLinesExport {
 public:
  static CExportResult Run(const CExportOptions& options);

  // One line, with its line break.
  static std::string Line(const CArchiveReader::Row& row, CArchiveReader::Box box);
};
