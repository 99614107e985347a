#pragma once
// JSON Lines: one object per message and line, each box oldest first:
//   {"box":"inbox","id":"<32 hex digits>","user_id":123,"nickname":"…",
//    "title":"…","date":"2006-01-02T03:04:00+09:00","body":"…"}
// "date" is null when the archive holds no valid date for the message; the
// texts are exactly as stored (UTF-8).
#include <string>

#include <nlohmann/json.hpp>

#include "cli/CExportOptions.h"
#include "cli/CMessageFormatter.h"

class CJsonLinesExport {
 public:
  static CExportResult Run(const CExportOptions& options);

  // One line, with its line break.
  static std::string Line(const CArchiveReader::Row& row, CArchiveReader::Box box);

  // Makes lines one after another. One JSON object and one serializer are
  // kept: each row only replaces the object's values (the strings keep their
  // capacity), and nlohmann writes straight into a reused buffer.
  class LineWriter : public CMessageFormatter {
   public:
    LineWriter();
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;

    // The line, with its line break; valid until the next call.
    const std::string& Write(const CArchiveReader::Row& row, CArchiveReader::Box box);
    void Format(std::span<const CArchiveReader::Row> rows, CArchiveReader::Box box, std::string& out) override;

   private:
    void Append(const CArchiveReader::Row& row, CArchiveReader::Box box);

    using Json = nlohmann::ordered_json;
    using Serializer = nlohmann::detail::serializer<Json>;

    Json m_object;
    // The object's values, in key order; stable because no key is added later.
    Json* m_box;
    Json* m_id;
    Json* m_userId;
    Json* m_nickname;
    Json* m_title;
    Json* m_date;
    Json* m_body;
    std::string m_line;
    Serializer m_serializer;
  };
};
