/*
 * Picks the export class for the requested format and provides the shared message walk those
 * classes build on. ForEachMessage reads rows through a CRowPrefetcher and checks stopRequested
 * before each one. WriteEachMessage feeds each formatted message into a COutputFile. WriteFile
 * commits that file only after a complete walk, so a stopped export leaves no committed file.
 */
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
  // Reached only for a value outside the enum; it returns an empty result.
  return {};
}

CExportResult CExporter::ForEachMessage(const CExportOptions& options, CArchiveReader::Order order, bool withBody,
                                        const MessageWriter& write) {
  CRowPrefetcher rows(options.archive, options.boxes, order, withBody);
  CExportResult result;
  CArchiveReader::Box box;
  while (const CArchiveReader::Row* row = rows.Next(box)) {
    // Checked before each write, so a stop never leaves a half-written message; skipped is not
    // filled in on this path.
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

CExportResult CExporter::WriteEachMessage(const CExportOptions& options, CMessageFormatter& formatter,
                                          COutputFile& file) {
  // The file is buffered: writing message by message costs no more than
  // gathering them first.
  CExportResult result =
      ForEachMessage(options, CArchiveReader::Order::OldestFirst, true,
                     [&](const CArchiveReader::Row& row, CArchiveReader::Box box) { file.Write(formatter.Format(row, box)); });
  // partial is true only when the output writes through, as a pipe or a device does, since a
  // stopped file is never committed.
  if (result.stopped) result.partial = file.writesThrough();
  return result;
}

CExportResult CExporter::WriteFile(const CExportOptions& options, CMessageFormatter& formatter) {
  COutputFile file(options.output);
  const CExportResult result = WriteEachMessage(options, formatter, file);
  if (!result.stopped) file.Commit();
  return result;
}
