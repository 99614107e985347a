#include "cli/CRetrieveCommand.h"

#include <unistd.h>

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

// The run would create a missing archive, as the window does; what it cannot
// open or read is refused before signing in.
void CheckArchive(const std::wstring& fileName) {
  WithArchive(fileName, [&] {
    CMixiArchive archive(fileName);
    archive.open();
    MessageId newest;
    archive.latestInboxId(newest);
    archive.latestOutboxId(newest);
  });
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
void WaitForRun(const TThreadHandle& worker, bool liveLine, std::FILE* err) {
  TThreadHandle control = worker;
  int handled = 0;
  while (!worker.WaitFor(kPollInterval)) {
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
    case RunEnd::SiteError:  // the detail says why, e.g. "sign-in failed: Could not resolve host"
      throw CCliError(ExitFailed, outcome.detail.empty() ? "sign-in failed" : outcome.detail);
    default:
      throw CCliError(ExitFailed, "the retrieval ended in an error" + detail);
  }
}

}  // namespace

int CRetrieveCommand::Run(const Options& options, std::FILE* out, std::FILE* err) {
  CheckArchive(options.archive);
  const CInterruptSignal interrupts;  // also covers the prompt
  RetrieveSettings settings;
  settings.account = ReadCredentials(options.settings);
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
  WaitForRun(handle, liveLine, err);

  return Conclude(reporter, err);
}
