#include "cli/CExporter.h"

#include "cli/CHtmlExport.h"
#include "cli/CJsonLinesExport.h"
#include "cli/CMaildirExport.h"
#include "cli/CMboxExport.h"

CExportResult CExporter::Run(const CExportOptions& options) {
  switch (options.format) {
    case ExportFormat::Mbox: return CMboxExport::Run(options);
    case ExportFormat::Maildir: return CMaildirExport::Run(options);
    case ExportFormat::JsonLines: return CJsonLinesExport::Run(options);
    case ExportFormat::Html: return CHtmlExport::Run(options);
  }
  return {};
}

CExportResult CExporter::ForEachMessage(const CExportOptions& options, const MessageWriter& write) {
  const CArchiveReader reader(options.archive);
  CExportResult result;
  for (const CArchiveReader::Box box : options.boxes) {
    const auto walk = reader.forEachMessage(box, CArchiveReader::Order::OldestFirst, true,
                                            [&](const CArchiveReader::Row& row) {
                                              if (options.stopRequested()) {
                                                result.stopped = true;
                                                return false;
                                              }
                                              write(row, box);
                                              ++result.messages;
                                              return true;
                                            });
    result.skipped += walk.skipped;
    if (result.stopped) break;
  }
  return result;
}
