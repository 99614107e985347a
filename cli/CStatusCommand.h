#pragma once
// `pavoke-cli status [--json]`: what the archive and its run record say
// about the retrievals: the last runs, the messages still missing (with
// reason and attempts), messages the site listed in the last complete walk
// of their box that are not archived, and archived messages that walk no
// longer saw ("gone online": kept in the archive, never deleted).
// Exit 0 when nothing is missing, 4 when something is.
#include <cstdio>
#include <string>

class CStatusCommand {
 public:
  struct Options {
    std::wstring archive;
    bool json = false;
    int runs = 5;  // how many of the last runs to show
  };
  // Throws CCliError (3: the archive or the run record cannot be read).
  static int Run(const Options& options, std::FILE* out);
};
