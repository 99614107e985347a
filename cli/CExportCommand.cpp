#include "cli/CExportCommand.h"

#include "cli/ArchiveAccess.h"
#include "cli/CCliError.h"
#include "cli/CExportError.h"
#include "cli/CExporter.h"
#include "cli/CInterruptSignal.h"

int CExportCommand::Run(const CExportOptions& options, std::FILE* err) {
  RequireExistingArchive(options.archive);
  const CInterruptSignal interrupts;
  CExportOptions run = options;
  run.stopRequested = [] { return CInterruptSignal::Count() > 0; };
  CExportResult result;
  try {
    WithArchive(options.archive, [&] { result = CExporter::Run(run); });
  } catch (const CExportError& e) {
    throw CCliError(ExitFailed, e.what());
  }
  if (result.stopped) {
    throw CCliError(ExitInterrupted, "export stopped; " + options.output.string() +
                                         (result.partial ? " holds part of the export" : " was not written"));
  }
  if (result.skipped > 0) {
    std::fprintf(err, "pavoke-cli: %zu messages without a valid id were left out\n", result.skipped);
  }
  return ExitDone;
}
