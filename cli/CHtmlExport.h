#pragma once
// One self-contained HTML page with the chosen boxes, each newest first: a
// table of contents with one entry per box and month ("2009/07 (12)"),
// linking to the month's first message, so that the page opens near its
// messages however large the archive; then the messages with title, user,
// date and body, each with an anchor of its own ("#inbox-<32 hex digits>"). Titles, nicknames and bodies are decoded as the site
// showed them (DisplayText.h); every text is then escaped, so markup in a
// title or a body shows as text; the page loads nothing from anywhere
// (styles are inline, no scripts) and fits a phone's screen.
#include <string>
#include <string_view>

#include "cli/CExportOptions.h"

class CHtmlExport {
 public:
  static CExportResult Run(const CExportOptions& options);

  // Appends `text` with &, <, >, " and ' as character references; control
  // characters other than line feed and tab become U+FFFD (HTML forbids them).
  static void AppendEscaped(std::string& out, std::string_view text);
};
