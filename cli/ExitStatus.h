#pragma once
// pavoke-cli's exit statuses.
enum ExitStatus : int {
  ExitDone = 0,
  // retrieve: the sign-in failed or the run ended in the error stage;
  // show: no such message; export: the output could not be written.
  ExitFailed = 1,
  ExitUsage = 2,           // bad arguments, or no credentials to sign in with
  ExitArchiveUnusable = 3, // the archive cannot be opened, read or written
  // retrieve: the run ended, but some messages or list pages could not be
  // had (they are fetched again by the next run); status: something is missing.
  ExitMissing = 4,
  ExitInterrupted = 130,   // stopped by Ctrl-C (128 + SIGINT)
};
