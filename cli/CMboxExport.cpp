#include "cli/CMboxExport.h"

#include <optional>

#include "cli/CExporter.h"
#include "cli/CStoredDate.h"
#include "cli/GMimeInit.h"

namespace {

bool NeedsQuoting(std::string_view line) {
  const std::size_t start = line.find_first_not_of('>');
  return start != std::string_view::npos && line.substr(start).starts_with("From ");
}

}  // namespace

void CMboxExport::AppendQuoted(std::string& out, std::string_view message) {
  std::size_t start = 0;
  while (start < message.size()) {
    std::size_t end = message.find('\n', start);
    end = end == std::string_view::npos ? message.size() : end + 1;
    const std::string_view line = message.substr(start, end - start);
    if (NeedsQuoting(line)) out += '>';
    out += line;
    start = end;
  }
  if (out.empty() || out.back() != '\n') out += '\n';
}

std::string CMboxExport::SeparatorLine(const CArchiveReader::Row& row, CArchiveReader::Box box) {
  const std::string sender = box == CArchiveReader::Box::Inbox ? CMimeMessageBuilder::UserAddress(row.userId)
                                                               : CMimeMessageBuilder::kOwnerAddress;
  // The separator needs some date; a message without a valid one gets the
  // Unix epoch here (its Date header is left out).
  const std::optional<CStoredDate> date = CStoredDate::Parse(row.dateTime);
  return "From " + sender + " " + (date ? date->ToMboxDate() : std::string("Thu Jan  1 00:00:00 1970")) + "\n";
}

std::string_view CMboxExport::EntryWriter::Format(const CArchiveReader::Row& row, CArchiveReader::Box box) {
  m_entry.clear();  // keeps its capacity for the next entry
  m_entry += SeparatorLine(row, box);
  const std::string_view message = m_builder.Build(row, box);
  // The header ends at the first blank line (the builder always writes one).
  const std::size_t headerEnd = message.find("\n\n");
  const std::size_t split = headerEnd == std::string_view::npos ? 0 : headerEnd + 1;
  AppendQuoted(m_entry, message.substr(0, split));
  m_entry += kReadHeader;
  AppendQuoted(m_entry, message.substr(split));
  m_entry += '\n';  // the blank line between messages
  return m_entry;
}

CExportResult CMboxExport::Run(const CExportOptions& options) {
  GMimeInit::Ensure();
  EntryWriter writer;
  return CExporter::WriteFile(options, writer);
}
