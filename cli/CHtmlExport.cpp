#include "cli/CHtmlExport.h"

#include "cli/COutputFile.h"
#include "cli/LineBreaks.h"

namespace {

using Box = CArchiveReader::Box;
using Row = CArchiveReader::Row;

constexpr std::string_view kHead =
    "<!DOCTYPE html>\n"
    "<html lang=\"ja\">\n"
    "<head>\n"
    "<meta charset=\"utf-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
    "<title>Pavoke</title>\n"
    "<style>\n"
    "body{font-family:sans-serif;line-height:1.5;margin:0 auto;max-width:48em;padding:0 1em}\n"
    "nav ol{padding-left:1.5em}\n"
    "nav li{margin:.3em 0}\n"
    "article{border-top:1px solid #ccc;padding:.5em 0}\n"
    "article h3{margin:.3em 0;overflow-wrap:anywhere}\n"
    ".meta{color:#555;font-size:.9em;margin:0}\n"
    ".body{white-space:pre-wrap;overflow-wrap:anywhere}\n"
    "</style>\n"
    "</head>\n"
    "<body id=\"top\">\n"
    "<h1>Pavoke</h1>\n";

const char* BoxHeading(Box box) { return box == Box::Inbox ? "受信メッセージ" : "送信メッセージ"; }
const char* OtherUserLabel(Box box) { return box == Box::Inbox ? "差出人" : "宛先"; }

std::string Anchor(const Row& row, Box box) {
  std::string id;
  MessageIdToString(row.id, id);
  return std::string(CArchiveReader::BoxName(box)) + "-" + id;
}

// "nickname (ID 123)"
void AppendUser(std::string& out, const Row& row) {
  CHtmlExport::AppendEscaped(out, row.nickname);
  out += " (ID ";
  out += std::to_string(row.userId);
  out += ")";
}

void AppendTocEntry(std::string& out, const Row& row, Box box) {
  out += "<li><a href=\"#" + Anchor(row, box) + "\">";
  CHtmlExport::AppendEscaped(out, row.dateTime);
  out += " ";
  CHtmlExport::AppendEscaped(out, row.nickname);
  out += ": ";
  CHtmlExport::AppendEscaped(out, row.title);
  out += "</a></li>\n";
}

void AppendArticle(std::string& out, const Row& row, Box box) {
  out += "<article id=\"" + Anchor(row, box) + "\">\n<h3>";
  CHtmlExport::AppendEscaped(out, row.title);
  out += "</h3>\n<p class=\"meta\">";
  out += OtherUserLabel(box);
  out += ": ";
  AppendUser(out, row);
  out += "<br>日時: ";
  CHtmlExport::AppendEscaped(out, row.dateTime);
  out += "</p>\n<div class=\"body\">";
  CHtmlExport::AppendEscaped(out, NormalizeLineBreaks(row.body));
  out += "</div>\n<p><a href=\"#top\">目次へ</a></p>\n</article>\n";
}

// Walks one box newest first; false when the caller asked to stop.
bool WalkBox(const CExportOptions& options, Box box, bool withBody, CExportResult& result,
             const std::function<void(const Row&)>& write) {
  const CArchiveReader reader(options.archive);
  bool stopped = false;
  const auto walk = reader.forEachMessage(box, CArchiveReader::Order::NewestFirst, withBody,
                                          [&](const Row& row) {
                                            if (options.stopRequested()) {
                                              stopped = true;
                                              return false;
                                            }
                                            write(row);
                                            return true;
                                          });
  if (withBody) {
    result.messages += walk.rows;
    result.skipped += walk.skipped;
  }
  return !stopped;
}

}  // namespace

void CHtmlExport::AppendEscaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      case '\n':
      case '\t': out += c; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          out += "\xEF\xBF\xBD";  // U+FFFD
        } else {
          out += c;
        }
    }
  }
}

CExportResult CHtmlExport::Run(const CExportOptions& options) {
  COutputFile file(options.output);
  CExportResult result;
  std::string chunk;
  const auto flush = [&] {
    file.Write(chunk);
    chunk.clear();
  };

  // Two walks per box: the table of contents (without bodies), then the
  // messages; nothing is kept in memory between them.
  file.Write(kHead);
  file.Write("<nav>\n<h2>目次</h2>\n");
  for (const Box box : options.boxes) {
    chunk = std::string("<h3><a href=\"#") + CArchiveReader::BoxName(box) + "\">" + BoxHeading(box) +
            "</a></h3>\n<ol>\n";
    const bool finished = WalkBox(options, box, false, result, [&](const Row& row) {
      AppendTocEntry(chunk, row, box);
      flush();
    });
    if (!finished) {
      result.stopped = true;
      result.partial = file.writesThrough();
      return result;
    }
    chunk += "</ol>\n";
    flush();
  }
  file.Write("</nav>\n");

  for (const Box box : options.boxes) {
    chunk = std::string("<section id=\"") + CArchiveReader::BoxName(box) + "\">\n<h2>" + BoxHeading(box) +
            "</h2>\n";
    const bool finished = WalkBox(options, box, true, result, [&](const Row& row) {
      AppendArticle(chunk, row, box);
      flush();
    });
    if (!finished) {
      result.stopped = true;
      result.partial = file.writesThrough();
      return result;
    }
    chunk += "</section>\n";
    flush();
  }
  file.Write("</body>\n</html>\n");
  file.Commit();
  return result;
}
