#include "cli/CExporter.h"

#include "cli/CHtmlExport.h"
#include "cli/CJsonLinesExport.h"
#include "cli/CMaildirExport.h"
#include "cli/CMboxExport.h"
#include "cli/CRowPrefetcher.h"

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
  CRowPrefetcher rows(options.archive, options.boxes);
  CExportResult result;
  CArchiveReader::Box box;
  while (const CArchiveReader::Row* row = rows.Next(box)) {
    if (options.stopRequested()) {
      result.stopped = true;
      return result;
    }
    write(*row, box);
    ++result.messages;
  }
  result.skipped = rows.skipped();
  return result;
}

CExportResult CExporter::WriteEachMessage(const CExportOptions& options, const MessageFormatterFactory& makeFormatter,
                                          COutputFile& file) {
  CRowPrefetcher rows(options.archive, options.boxes, makeFormatter);
  CExportResult result;
  std::size_t messages = 0;
  while (const std::string* bytes = rows.NextBytes(messages)) {
    if (options.stopRequested()) {
      result.stopped = true;
      result.partial = file.writesThrough();
      return result;
    }
    file.Write(*bytes);
    result.messages += messages;
  }
  result.skipped = rows.skipped();
  return result;
}
