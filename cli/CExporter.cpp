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
