#pragma once
// `pavoke-cli retrieve [--quick]`: the window's 受信 / クイック受信 run, through
// the same worker, shown by a terminal reporter. The first Ctrl-C asks the
// run to stop at its next check (as 中止 does); a second one also gives up
// the page transfer in flight. Every message is stored whole or not at all.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

class CRetrieveCommand {
 public:
  struct Options {
    std::wstring archive;
    bool quick = false;
    // --no-keep-pages; the settings file's [Archive] KeepPages=0 also turns
    // keeping off.
    bool noKeepPages = false;
    std::filesystem::path settings;
    // For tests: a loopback server in place of the web site, and a shorter
    // pause than the site's one second.
    std::wstring host;
    std::uint16_t port = 80;
    std::chrono::milliseconds pause{1000};
  };
  // Throws CCliError: 1 the sign-in failed (the site could not be reached,
  // refused the account or answered with an unexpected page) or the run
  // ended in an error; 2 no credentials (nothing is created then); 3 the
  // archive is unusable.
  static int Run(const Options& options, std::FILE* out, std::FILE* err);
};
