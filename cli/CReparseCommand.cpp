/*
 * Runs the reparse command: a missing archive is refused, and a missing page file is told and ends
 * with ExitDone. Otherwise it compares, prints one line per difference and a summary, and only
 * with apply writes the changes and prints their counts. The report must reach the output before
 * anything is written, and failed writes become a CCliError carrying the first error.
 */
#include "cli/CReparseCommand.h"

#include <filesystem>

#include "cli/ArchiveAccess.h"
#include "cli/CCliError.h"
#include "cli/CPageReparser.h"
#include "cli/ExitStatus.h"
#include "platform/TextConvert.h"
#include "store/CPageFile.h"
#include "store/PageFileError.h"

namespace {

// Joins field names with ", ": e.g. {"user", "title"} gives "user, title"; an empty list gives an
// empty string.
std::string Joined(const std::vector<std::string>& fields) {
  std::string text;
  for (const std::string& field : fields) text += (text.empty() ? "" : ", ") + field;
  return text;
}

void PrintReport(const CPageReparser::Report& report, std::FILE* out) {
  for (const CPageReparser::Difference& difference : report.differences) {
    std::fprintf(out, "%s %s: %s\n", CArchiveReader::BoxName(difference.box), difference.idText.c_str(),
                 Joined(difference.fields).c_str());
  }
  std::fprintf(out,
               "%zu kept message page(s) read (%zu not usable: an error page, a cut page or no message); %zu "
               "archived message(s) compared, %zu differ; %zu archived message(s) without a kept page; %zu kept "
               "message(s) not in the archive\n",
               report.pages, report.unusable, report.compared, report.differences.size(), report.notKept,
               report.notArchived);
}

// fflush pushes out the buffered report, and ferror also catches an earlier fprintf that failed.
bool Written(std::FILE* out) { return std::fflush(out) == 0 && std::ferror(out) == 0; }

}  // namespace

int CReparseCommand::Run(const Options& options, std::FILE* out) {
  RequireExistingArchive(options.archive);
  const std::wstring pageFile = CPageFile::PathFor(options.archive);
  std::error_code error;
  // An error while checking counts as no page file, since exists returns false then.
  if (!std::filesystem::exists(std::filesystem::path(platform::WideToNarrow(pageFile)), error)) {
    std::fprintf(out, "No page file %s: no pages were kept for this archive, so there is nothing to parse again.\n",
                 platform::WideToNarrow(pageFile).c_str());
    return ExitDone;
  }

  CPageReparser reparser(options.archive, pageFile);
  CPageReparser::Report report;
  try {
    WithArchive(options.archive, [&] { report = reparser.Compare(); });
  } catch (const PageFileError& e) {
    // A page file that cannot be read to its end stops the command before Apply, so the archive is
    // untouched.
    throw CCliError(ExitFailed, std::string(e.what()) + "; nothing was changed");
  }
  PrintReport(report, out);
  if (!options.apply) return ExitDone;
  // The report says what --apply is about to replace: when it could not be
  // written, nothing is changed.
  if (!Written(out)) throw CCliError(ExitFailed, "cannot write the report to standard output; nothing was changed");

  CPageReparser::Applied applied;
  WithArchive(options.archive, [&] { applied = reparser.Apply(report); });
  std::fprintf(out, "Replaced %zu message(s); set %zu nickname(s); added %zu user(s).\n", applied.replaced,
               applied.nicknamesSet, applied.usersAdded);
  // The counts are printed first; any failed message then ends with ExitArchiveUnusable, showing
  // only the first error.
  if (applied.failed > 0) {
    throw CCliError(ExitArchiveUnusable, std::to_string(applied.failed) +
                                             " change(s) could not be written (every message is whole): " +
                                             applied.firstError);
  }
  return ExitDone;
}
