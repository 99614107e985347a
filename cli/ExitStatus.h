#pragma once
// pavoke-cli's exit statuses.
enum ExitStatus : int {
  ExitDone = 0,
  // retrieve: the sign-in failed or the run ended in the error stage;
  // show: no such message; export: the output could not be written.
  ExitFailed = 1,
  ExitUsage = 2,           // bad arguments, or no credentials to sign in with
  ExitArchiveUnusable = 3, // the archive cannot be opened or read
  ExitInterrupted = 130,   // stopped by Ctrl-C (128 + SIGINT)
};
