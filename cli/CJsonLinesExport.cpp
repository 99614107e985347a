#include "cli/CJsonLinesExport.h"

#include <optional>

#include "cli/CExporter.h"
#include "cli/CStoredDate.h"
#include "ids/MessageId.h"
#include "store/DisplayText.h"

namespace {

// RapidJSON writes the hex digits of a "\u00XX" escape in capitals; this
// export has always written them small. Every backslash in a JSON text starts
// an escape (a backslash of the text itself is written "\\"), so walking from
// one to the next finds the "\u" escapes exactly.
bool HasCapitalHexEscape(std::string_view line) {
  for (std::size_t at = line.find('\\'); at != std::string_view::npos; at = line.find('\\', at + 2)) {
    if (line[at + 1] != 'u') continue;
    for (std::size_t digit = at + 2; digit < at + 6; ++digit) {
      if (line[digit] >= 'A' && line[digit] <= 'F') return true;
    }
  }
  return false;
}

void MakeHexEscapesSmall(std::string& line) {
  for (std::size_t at = line.find('\\'); at != std::string::npos; at = line.find('\\', at + 2)) {
    if (line[at + 1] != 'u') continue;
    for (std::size_t digit = at + 2; digit < at + 6; ++digit) {
      if (line[digit] >= 'A' && line[digit] <= 'F') line[digit] = static_cast<char>(line[digit] - 'A' + 'a');
    }
  }
}

}  // namespace

// The texts come from the archive reader, which turns whatever the archive
// holds into valid UTF-8, so they are copied as they are.
void CJsonLinesExport::LineWriter::String(std::string_view text) {
  m_writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

std::string_view CJsonLinesExport::LineWriter::Format(const CArchiveReader::Row& row, CArchiveReader::Box box) {
  m_buffer.Clear();
  m_writer.Reset(m_buffer);
  m_writer.StartObject();
  m_writer.Key("box");
  String(CArchiveReader::BoxName(box));
  m_writer.Key("id");
  MessageIdToString(row.id, m_text);
  String(m_text);
  m_writer.Key("user_id");
  m_writer.Int(row.userId);
  m_writer.Key("nickname");
  AssignDisplayLabel(m_shown, row.nickname);
  String(m_shown);
  m_writer.Key("title");
  AssignDisplayLabel(m_shown, row.title);
  String(m_shown);
  m_writer.Key("date");
  if (const std::optional<CStoredDate> date = CStoredDate::Parse(row.dateTime)) {
    date->AssignIso8601(m_text);
    String(m_text);
  } else {
    m_writer.Null();
  }
  m_writer.Key("body");
  AssignDisplayBody(m_shown, row.body);
  String(m_shown);
  m_writer.EndObject();
  m_buffer.Put('\n');

  const std::string_view line(m_buffer.GetString(), m_buffer.GetSize());
  if (!HasCapitalHexEscape(line)) return line;
  m_line.assign(line);
  MakeHexEscapesSmall(m_line);
  return m_line;
}

CExportResult CJsonLinesExport::Run(const CExportOptions& options) {
  LineWriter writer;
  return CExporter::WriteFile(options, writer);
}
