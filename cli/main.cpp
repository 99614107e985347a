// pavoke-cli: the archive from the command line (retrieve, list, show,
// export), beside the window.
#include <cstdio>

#include "cli/CCommandLine.h"
#include "mixiLib/WebClientInit.h"
#include "store/SqliteConnection.h"

int main(int argc, char** argv) {
  // Every archive operation opens a connection of its own on its own thread.
  // Should SQLite refuse, it keeps locking each call: correct, only slower.
  sqlite3plus::SqliteConnection::UseOneThreadPerConnection();
  const WebClientInit webClient;  // libcurl and the page patterns, before any thread starts
  // Run flushes standard output and counts a failed write.
  return CCommandLine(stdout, stderr).Run(argc, argv);
}
