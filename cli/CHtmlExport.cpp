#include "cli/CHtmlExport.h"

#include "cli/CExporter.h"
#include "cli/COutputFile.h"
#include "store/DisplayText.h"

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

// Decoded as the site showed it, then escaped for this page: a stored
// "&amp;" reads "&" in the browser, a stored "&lt;b&gt;" reads "<b>" as text.
void AppendLabel(std::string& out, std::string_view stored) { CHtmlExport::AppendEscaped(out, DisplayLabel(stored)); }

// "nickname (ID 123)"
void AppendUser(std::string& out, const Row& row) {
  AppendLabel(out, row.nickname);
  out += " (ID ";
  out += std::to_string(row.userId);
  out += ")";
}

void AppendTocEntry(std::string& out, const Row& row, Box box) {
  out += "<li><a href=\"#" + Anchor(row, box) + "\">";
  CHtmlExport::AppendEscaped(out, row.dateTime);
  out += " ";
  AppendLabel(out, row.nickname);
  out += ": ";
  AppendLabel(out, row.title);
  out += "</a></li>\n";
}

void AppendArticle(std::string& out, const Row& row, Box box) {
  out += "<article id=\"" + Anchor(row, box) + "\">\n<h3>";
  AppendLabel(out, row.title);
  out += "</h3>\n<p class=\"meta\">";
  out += OtherUserLabel(box);
  out += ": ";
  AppendUser(out, row);
  out += "<br>日時: ";
  CHtmlExport::AppendEscaped(out, row.dateTime);
  out += "</p>\n<div class=\"body\">";
  CHtmlExport::AppendEscaped(out, DisplayBody(row.body));
  out += "</div>\n<p><a href=\"#top\">目次へ</a></p>\n</article>\n";
}

// One part of the page, written box by box: the table of contents (without
// bodies), or the messages.
struct PagePart {
  bool withBodies;
  std::string (*opening)(Box box);
  void (*append)(std::string& out, const Row& row, Box box);
  std::string_view closing;
};

std::string ContentsOpening(Box box) {
  return std::string("<h3><a href=\"#") + CArchiveReader::BoxName(box) + "\">" + BoxHeading(box) + "</a></h3>\n<ol>\n";
}

std::string MessagesOpening(Box box) {
  return std::string("<section id=\"") + CArchiveReader::BoxName(box) + "\">\n<h2>" + BoxHeading(box) + "</h2>\n";
}

const PagePart kContents{false, &ContentsOpening, &AppendTocEntry, "</ol>\n"};
const PagePart kMessages{true, &MessagesOpening, &AppendArticle, "</section>\n"};

// Writes `part` for every box, each newest first, through the exports' walk
// (one box at a time: each box's list is closed before the next begins).
// Only the messages' part counts messages. False when the caller asked to
// stop.
bool WritePart(const CExportOptions& options, const PagePart& part, COutputFile& file, CExportResult& result) {
  std::string text;
  for (const Box box : options.boxes) {
    file.Write(part.opening(box));
    CExportOptions oneBox = options;
    oneBox.boxes = {box};
    const CExportResult walk = CExporter::ForEachMessage(oneBox, CArchiveReader::Order::NewestFirst, part.withBodies,
                                                         [&](const Row& row, Box) {
                                                           text.clear();
                                                           part.append(text, row, box);
                                                           file.Write(text);
                                                         });
    if (walk.stopped) return false;
    if (part.withBodies) {
      result.messages += walk.messages;
      result.skipped += walk.skipped;
    }
    file.Write(part.closing);
  }
  return true;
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
  // The table of contents and the messages are two walks of the archive:
  // nothing is kept in memory between them.
  file.Write(kHead);
  file.Write("<nav>\n<h2>目次</h2>\n");
  bool finished = WritePart(options, kContents, file, result);
  if (finished) {
    file.Write("</nav>\n");
    finished = WritePart(options, kMessages, file, result);
  }
  if (!finished) {
    result.stopped = true;
    result.partial = file.writesThrough();
    return result;
  }
  file.Write("</body>\n</html>\n");
  file.Commit();
  return result;
}
