#include "cli/CMboxExport.h"

#include "cli/CExporter.h"

#include <optional>

#include "cli/CGMimeSession.h"
#include "cli/COutputFile.h"
#include "cli/CStoredDate.h"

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

void CMboxExport::EntryWriter::Format(std::span<const CArchiveReader::Row> rows, CArchiveReader::Box box,
                                      std::string& out) {
  out.clear();
  for (const CArchiveReader::Row& row : rows) {
    out += SeparatorLine(row, box);
    AppendQuoted(out, m_builder.Build(row, box));
    out += '\n';  // the blank line between messages
  }
}

CExportResult CMboxExport::Run(const CExportOptions& options) {
  CGMimeSession::Ensure();
  COutputFile file(options.output);
  const CExportResult result =
      CExporter::WriteEachMessage(options, [] { return std::make_unique<EntryWriter>(); }, file);
  if (result.stopped) return result;
  file.Commit();
  return result;
}
