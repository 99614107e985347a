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
  const int status = CCommandLine(stdout, stderr).Run(argc, argv);
  std::fflush(stdout);
  return status;
}
