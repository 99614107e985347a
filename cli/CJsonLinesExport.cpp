#include "cli/CJsonLinesExport.h"

#include "cli/CExporter.h"

#include <optional>

#include "cli/COutputFile.h"
#include "cli/CStoredDate.h"
#include "cli/MessageIdText.h"

namespace {

// Puts `text` into `value` as a JSON string, reusing its storage.
void Assign(nlohmann::ordered_json& value, std::string_view text) {
  if (!value.is_string()) value = std::string();
  value.get_ref<std::string&>().assign(text);
}

}  // namespace

CJsonLinesExport::LineWriter::LineWriter()
    // ordered_json keeps the keys in the order written here.
    : m_object{{"box", ""},   {"id", ""},   {"user_id", 0}, {"nickname", ""},
               {"title", ""}, {"date", ""}, {"body", ""}},
      m_box(&m_object["box"]),
      m_id(&m_object["id"]),
      m_userId(&m_object["user_id"]),
      m_nickname(&m_object["nickname"]),
      m_title(&m_object["title"]),
      m_date(&m_object["date"]),
      m_body(&m_object["body"]),
      // The texts are valid UTF-8 (the archive's UTF-16 is converted with
      // replacement characters); `replace` keeps that promise for any input
      // and costs nothing on valid text.
      m_serializer(nlohmann::detail::output_adapter<char, std::string>(m_line), ' ',
                   Json::error_handler_t::replace) {}

const std::string& CJsonLinesExport::LineWriter::Write(const CArchiveReader::Row& row, CArchiveReader::Box box) {
  m_line.clear();
  Append(row, box);
  return m_line;
}

void CJsonLinesExport::LineWriter::Format(std::span<const CArchiveReader::Row> rows, CArchiveReader::Box box,
                                          std::string& out) {
  // The serializer writes to m_line: the batch's buffer is lent to it, so the
  // lines are written where they are wanted, without a copy.
  m_line.swap(out);
  m_line.clear();
  for (const CArchiveReader::Row& row : rows) Append(row, box);
  m_line.swap(out);
}

// Adds the row's line, with its line break, to m_line.
void CJsonLinesExport::LineWriter::Append(const CArchiveReader::Row& row, CArchiveReader::Box box) {
  Assign(*m_box, CArchiveReader::BoxName(box));
  if (!m_id->is_string()) *m_id = std::string();
  AssignMessageIdText(m_id->get_ref<std::string&>(), row.id);
  *m_userId = row.userId;
  Assign(*m_nickname, row.nickname);
  Assign(*m_title, row.title);
  if (const std::optional<CStoredDate> date = CStoredDate::Parse(row.dateTime)) {
    if (!m_date->is_string()) *m_date = std::string();
    date->AssignIso8601(m_date->get_ref<std::string&>());
  } else {
    *m_date = nullptr;
  }
  Assign(*m_body, row.body);

  m_serializer.dump(m_object, false, false, 0);
  m_line += '\n';
}

std::string CJsonLinesExport::Line(const CArchiveReader::Row& row, CArchiveReader::Box box) {
  LineWriter writer;
  return writer.Write(row, box);
}

CExportResult CJsonLinesExport::Run(const CExportOptions& options) {
  COutputFile file(options.output);
  const CExportResult result =
      CExporter::WriteEachMessage(options, [] { return std::make_unique<LineWriter>(); }, file);
  if (result.stopped) return result;
  file.Commit();
  return result;
}
