// pavoke-cli: the archive from the command line (retrieve, list, show,
// export), beside the window.
#include <cstdio>

#include "cli/CCommandLine.h"
#include "mixiLib/WebClientInit.h"

int main(int argc, char** argv) {
  const WebClientInit webClient;  // libcurl and the page patterns, before any thread starts
  const int status = CCommandLine(stdout, stderr).Run(argc, argv);
  std::fflush(stdout);
  return status;
}
