#include "cli/CRetrieveCommand.h"

#include <unistd.h>

#include "cli/ArchiveAccess.h"
#include "cli/CCliError.h"
#include "cli/CCredentialSource.h"
#include "cli/CInterruptSignal.h"
#include "cli/CTerminalPrompt.h"
#include "cli/CTerminalReporter.h"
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

  const bool liveLine = isatty(fileno(out)) != 0;
  CTerminalReporter reporter(out, liveLine);
  auto* worker = new TRetrieveMessageFromMixiThread(true, reporter, std::move(settings));  // frees itself
  const TThreadHandle handle = worker->Handle();
  worker->SetMode(options.quick ? ModeQuick : ModeFull);
  worker->Resume();
  WaitForRun(handle, liveLine, err);

  if (reporter.lastStage() == StageFinished) return ExitDone;
  if (CInterruptSignal::Count() > 0) throw CCliError(ExitInterrupted, "retrieval stopped; what was stored is complete");
  if (reporter.lastStage() == StageError && reporter.stageBeforeLast() == StageStart) {
    throw CCliError(ExitFailed, "sign-in failed (メッセージ取得中にエラーが発生しました。)");
  }
  throw CCliError(ExitFailed, "the retrieval ended in an error (メッセージ取得中にエラーが発生しました。)");
}
