#include "cli/CRetrieveCommand.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "cli/ArchiveAccess.h"
#include "cli/CCliError.h"
#include "cli/CCredentialSource.h"
#include "cli/CInterruptSignal.h"
#include "cli/CTerminalPrompt.h"
#include "cli/CTerminalReporter.h"
#include "cli/ExitStatus.h"
#include "mixiLib/PageResult.h"
#include "platform/CIniFile.h"
#include "platform/KeepPagesSetting.h"
#include "retrieval/TRetrieveMessageFromMixiThread.h"
#include "store/CMixiArchive.h"

namespace {

constexpr std::chrono::milliseconds kPollInterval{100};

// Opens the archive (creating a missing one, as the window does) and reads
// it; what cannot be opened or read is refused before signing in.
void CheckArchive(const std::wstring& fileName) {
  WithArchive(fileName, [&] {
    CMixiArchive archive(fileName);
    archive.open();
    MessageId newest;
    archive.latestInboxId(newest);
    archive.latestOutboxId(newest);
  });
}

// Whether anything is there under the archive's name (a file, a folder).
bool ArchivePathExists(const std::wstring& fileName) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::path(fileName), error);
}

Credentials ReadCredentials(const std::filesystem::path& settings) {
  Credentials account = CCredentialSource::Load(settings, &CTerminalPrompt::Ask);
  if (CInterruptSignal::Count() > 0) throw CCliError(ExitInterrupted, "stopped");
  if (account.email.empty() || account.password.empty()) {
    throw CCliError(ExitUsage, "no e-mail address or password: set them in the window's account dialog, in " +
                                   settings.string() + ", or in PAVOKE_EMAIL and PAVOKE_PASSWORD");
  }
  return account;
}

// Serves the worker's reports until it has ended, passing Ctrl-C on to it.
void WaitForRun(const TThreadHandle& worker, CTerminalReporter& reporter, bool liveLine, std::FILE* err) {
  TThreadHandle control = worker;
  int handled = 0;
  while (!worker.WaitFor(kPollInterval)) {
    reporter.Refresh();  // the clock keeps moving during a slow page
    const int pressed = CInterruptSignal::Count();
    if (pressed == handled) continue;
    const char* lead = liveLine ? "\n" : "";
    if (handled == 0 && pressed >= 1) {
      control.Terminate();
      std::fprintf(err, "%spavoke-cli: stopping after the current page (Ctrl-C again to abort it)\n", lead);
    }
    if (pressed >= 2) {
      control.Abort();
      std::fprintf(err, "%spavoke-cli: aborting the page transfer\n", lead);
    }
    handled = pressed;
  }
}

// One line per id or list page the run could not get, with its box and
// reason: the next run fetches them again.
void PrintMissing(const RunOutcome& outcome, std::FILE* err) {
  for (const MissingItem& item : outcome.missing) {
    const std::string what = item.page > 0 ? "list page " + std::to_string(item.page) : "message " + item.idText;
    std::fprintf(err, "pavoke-cli: missing: %s %s: %s\n", item.box.c_str(), what.c_str(),
                 FailureReasonText(item.reason).c_str());
  }
}

// The exit status that says how the run ended.
int Conclude(const CTerminalReporter& reporter, std::FILE* err) {
  const RunOutcome& outcome = reporter.outcome();
  if (reporter.lastStage() == StageFinished) {
    if (outcome.missing.empty()) return ExitDone;
    PrintMissing(outcome, err);
    std::fprintf(err, "pavoke-cli: %d message(s) and %d list page(s) not retrieved; the next run tries again\n",
                 outcome.FailedIds(), outcome.FailedListPages());
    return ExitMissing;
  }
  if (CInterruptSignal::Count() > 0) throw CCliError(ExitInterrupted, "retrieval stopped; what was stored is complete");
  PrintMissing(outcome, err);
  const std::string detail = outcome.detail.empty() ? "" : ": " + outcome.detail;
  switch (outcome.end) {
    case RunEnd::ArchiveError:
      throw CCliError(ExitArchiveUnusable, "the archive could not be read or written" + detail);
    case RunEnd::SiteError:  // e.g. "the site refused the e-mail address or password"
      if (IsSignInFailure(outcome.reason.reason)) throw CCliError(ExitFailed, FailureReasonText(outcome.reason));
      throw CCliError(ExitFailed, "the site ended the retrieval" + detail);
    default:
      throw CCliError(ExitFailed, "the retrieval ended in an error" + detail);
  }
}

}  // namespace

int CRetrieveCommand::Run(const Options& options, std::FILE* out, std::FILE* err) {
  // An archive that is there but unusable is refused before anyone is asked
  // for a password; a missing one is made only once the credentials are
  // known, so a command that cannot start leaves nothing behind.
  const bool archiveExisted = ArchivePathExists(options.archive);
  if (archiveExisted) CheckArchive(options.archive);
  const CInterruptSignal interrupts;  // also covers the prompt
  RetrieveSettings settings;
  settings.account = ReadCredentials(options.settings);
  if (!archiveExisted) CheckArchive(options.archive);
  settings.archiveFileName = options.archive;
  settings.host = options.host;
  settings.port = options.port;
  settings.pause = options.pause;
  settings.frontEnd = RetrieveFrontEnd::CommandLine;
  settings.keepPages = !options.noKeepPages && settings::KeepPages(CIniFile(options.settings));

  const bool liveLine = isatty(fileno(out)) != 0;
  CTerminalReporter reporter(out, liveLine);
  auto* worker = new TRetrieveMessageFromMixiThread(true, reporter, std::move(settings));  // frees itself
  const TThreadHandle handle = worker->Handle();
  worker->SetMode(options.quick ? ModeQuick : ModeFull);
  worker->Resume();
  WaitForRun(handle, reporter, liveLine, err);
  if (!reporter.outcome().boxes.empty()) reporter.ShowSummary(reporter.outcome().boxes);

  return Conclude(reporter, err);
}
