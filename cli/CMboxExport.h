#pragma once
// One mbox file (the mboxrd variant) with every message of the chosen boxes,
// each box oldest first. Each message starts with its "From " separator line;
// a body line that starts with "From ", after any number of ">", gets one more
// ">" in front, which readers of mboxrd remove again. Every message is marked
// read, as the Maildir export marks its files seen: a "Status: RO" header
// (read, and not new), the mark mail programs keep in an mbox.
#include <string>
#include <string_view>

#include "cli/CExportOptions.h"
#include "cli/CMessageFormatter.h"
#include "cli/CMimeMessageBuilder.h"

class CMboxExport {
 public:
  static CExportResult Run(const CExportOptions& options);

  // The mboxrd form of one message: quoted lines, ending with a line break.
  static void AppendQuoted(std::string& out, std::string_view message);
  // "From 12345@mixi.invalid Mon Jan  2 03:04:00 2006\n"
  static std::string SeparatorLine(const CArchiveReader::Row& row, CArchiveReader::Box box);

  static constexpr std::string_view kReadHeader = "Status: RO\n";

  // Makes the entry of each message: separator line, quoted message with the
  // read mark last in its header, blank line. A GMimeInit must be alive for
  // its lifetime.
  class EntryWriter : public CMessageFormatter {
   public:
    // The entry; valid until the next call.
    std::string_view Format(const CArchiveReader::Row& row, CArchiveReader::Box box) override;

   private:
    CMimeMessageBuilder m_builder;
    std::string m_entry;
  };
};
