#pragma once
// pavoke-cli's exit statuses.
enum ExitStatus : int {
  ExitDone = 0,
  // retrieve: the sign-in failed or the run ended in the error stage;
  // show: no such message; export: the output could not be written;
  // reparse: the page file is damaged; any command: standard output could
  // not be written.
  ExitFailed = 1,
  ExitUsage = 2,           // bad arguments, a filter too long, or no credentials to sign in with
  ExitArchiveUnusable = 3, // the archive cannot be opened, read or written, or stays busy
  // retrieve: the run ended, but some messages or list pages could not be
  // had (they are fetched again by the next run); status: something is missing.
  ExitMissing = 4,
  ExitInterrupted = 130,   // stopped by Ctrl-C (128 + SIGINT)
};

// The statuses as every command's --help lists them (and the README).
inline constexpr const char* kExitStatusHelp =
    "Exit status:\n"
    "  0    done\n"
    "  1    retrieve: the sign-in failed, or the site or the network ended the run;\n"
    "       show: no such message; export: the output could not be written;\n"
    "       reparse: the page file is damaged; any command: standard output could\n"
    "       not be written (a full disk)\n"
    "  2    usage error: bad arguments, a filter too long to search for, no\n"
    "       credentials to sign in with\n"
    "  3    the archive cannot be opened, read or written, or another Pavoke held\n"
    "       its lock for more than 5 seconds (busy)\n"
    "  4    retrieve: the run ended but some messages or list pages are missing;\n"
    "       status: something is missing\n"
    "  130  stopped by Ctrl-C\n";
