/*
 * Runs an export for the command line and maps its outcomes to exit statuses. It checks usage and
 * the archive first, then runs the export with Ctrl-C polled as a stop request, then reports a
 * stop or any skipped rows.
 */
#include "cli/CExportCommand.h"

#include "cli/ArchiveAccess.h"
#include "cli/CCliError.h"
#include "cli/CExportError.h"
#include "cli/CExporter.h"
#include "cli/CInterruptSignal.h"
#include "cli/COutputFile.h"

int CExportCommand::Run(const CExportOptions& options, std::FILE* err) {
  // A Maildir is a folder of files: no stream can hold one.
  if (options.format == ExportFormat::Maildir && COutputFile::IsStandardOutput(options.output)) {
    throw CCliError(ExitUsage, "a Maildir is a folder and cannot be written to standard output; "
                               "name a folder with --output");
  }
  RequireExistingArchive(options.archive);
  // Kept alive for the whole export, so interrupts are counted while CExporter polls
  // stopRequested.
  const CInterruptSignal interrupts;
  CExportOptions run = options;
  run.stopRequested = [] { return CInterruptSignal::Count() > 0; };
  CExportResult result;
  try {
    WithArchive(options.archive, [&] { result = CExporter::Run(run); });
  } catch (const CExportError& e) {
    // Write failures become ExitFailed; other exceptions pass on to the caller.
    throw CCliError(ExitFailed, e.what());
  }
  const std::string shown = COutputFile::Shown(options.output);
  if (result.stopped) {
    throw CCliError(ExitInterrupted,
                    "export stopped; " + shown + (result.partial ? " holds part of the export" : " was not written"));
  }
  // Skipped rows are reported but do not fail the export.
  if (result.skipped > 0) {
    std::fprintf(err, "pavoke-cli: %zu messages without a valid id were left out\n", result.skipped);
  }
  return ExitDone;
}
