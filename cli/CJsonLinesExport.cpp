#include "cli/CJsonLinesExport.h"

#include "cli/CExporter.h"

#include <optional>

#include <nlohmann/json.hpp>

#include "cli/CAtomicFile.h"
#include "cli/CStoredDate.h"

std::string CJsonLinesExport::Line(const CArchiveReader::Row& row, CArchiveReader::Box box) {
  std::string id;
  MessageIdToString(row.id, id);
  const std::optional<CStoredDate> date = CStoredDate::Parse(row.dateTime);
  // ordered_json keeps the keys in the order written here.
  nlohmann::ordered_json object;
  object["box"] = CArchiveReader::BoxName(box);
  object["id"] = id;
  object["user_id"] = row.userId;
  object["nickname"] = row.nickname;
  object["title"] = row.title;
  object["date"] = date ? nlohmann::ordered_json(date->ToIso8601()) : nlohmann::ordered_json(nullptr);
  object["body"] = row.body;
  // The texts are valid UTF-8 (the archive's UTF-16 is converted with
  // replacement characters); `replace` keeps that promise for any input.
  std::string line = object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  line += '\n';
  return line;
}

CExportResult CJsonLinesExport::Run(const CExportOptions& options) {
  CAtomicFile file(options.output);
  const CExportResult result = CExporter::ForEachMessage(
      options, [&](const CArchiveReader::Row& row, CArchiveReader::Box box) { file.Write(Line(row, box)); });
  if (result.stopped) return result;
  file.Commit();
  return result;
}
