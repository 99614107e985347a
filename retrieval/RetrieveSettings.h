#pragma once
// Everything a retrieval run is given when it starts. The run reads it once
// and never looks at the window or the settings file again.
#include <chrono>
#include <cstdint>
#include <string>

#include "retrieval/Credentials.h"
#include "store/CMixiArchive.h"

// Which program runs the retrieval (kept in the run record).
enum class RetrieveFrontEnd : std::uint8_t { Window, CommandLine };

struct RetrieveSettings {
  Credentials account;
  std::wstring archiveFileName = ARCHIVE_FILE_NAME;
  // Empty: the site's own host on port 80. Tests point the run at a
  // loopback server.
  std::wstring host;
  std::uint16_t port = 80;
  // The wait before every list page and message page request: the site is
  // asked for at most one page a second.
  std::chrono::milliseconds pause{1000};
  RetrieveFrontEnd frontEnd = RetrieveFrontEnd::Window;
  // Keep every list and message page response in the page file beside the
  // archive (the settings file's [Archive] KeepPages=0 and the command
  // line's --no-keep-pages turn it off).
  bool keepPages = true;
};
