#pragma once
// JSON Lines: one object per message and line, each box oldest first:
//   {"box":"inbox","id":"<32 hex digits>","user_id":123,"nickname":"…",
//    "title":"…","date":"2006-01-02T03:04:00+09:00","body":"…"}
// "date" is null when the archive holds no valid date for the message;
// nickname, title and body are as the site showed them (DisplayText.h: the
// body's line breaks are "\n"), in UTF-8 with only what JSON requires escaped
// (quotes, backslashes, control characters; "\u001f" style in small letters).
#include <string>
#include <string_view>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "cli/CExportOptions.h"
#include "cli/CMessageFormatter.h"

class CJsonLinesExport {
 public:
  static CExportResult Run(const CExportOptions& options);

  // Makes lines one after another, reusing one buffer and one writer, so a
  // line costs no allocation once the buffer has grown.
  class LineWriter : public CMessageFormatter {
   public:
    // The line, with its line break; valid until the next call.
    std::string_view Format(const CArchiveReader::Row& row, CArchiveReader::Box box) override;

   private:
    void String(std::string_view text);

    rapidjson::StringBuffer m_buffer;
    rapidjson::Writer<rapidjson::StringBuffer> m_writer{m_buffer};
    std::string m_text;   // the id, then the date, as text
    std::string m_shown;  // a nickname, title or body as shown
    std::string m_line;   // a line whose escapes had to be rewritten
  };
};
