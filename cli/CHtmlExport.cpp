#include "cli/CHtmlExport.h"

#include <algorithm>
#include <functional>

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
    "nav ul{display:flex;flex-wrap:wrap;gap:.2em 1.2em;list-style:none;margin:0;padding:0}\n"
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

// The month a stored date ("2009/07/06 09:05") falls in: "2009/07". A date
// that does not start so (none, or not one the site gives) is listed as
// 日付なし. The walk is sorted by the stored text, so the messages of one
// month come together, and so do those with no date at all.
std::string_view MonthOf(std::string_view stored) {
  const auto digits = [&](std::size_t from, std::size_t count) {
    return std::all_of(stored.begin() + static_cast<std::ptrdiff_t>(from),
                       stored.begin() + static_cast<std::ptrdiff_t>(from + count),
                       [](char c) { return c >= '0' && c <= '9'; });
  };
  if (stored.size() >= 7 && digits(0, 4) && stored[4] == '/' && digits(5, 2)) return stored.substr(0, 7);
  return "日付なし";
}

// One entry of the table of contents: a month of one box.
struct MonthEntry {
  std::string month;
  std::string anchor;  // the month's first message on the page
  std::size_t count = 0;
};

void AppendMonthEntry(std::string& out, const MonthEntry& entry) {
  out += "<li><a href=\"#" + entry.anchor + "\">";
  CHtmlExport::AppendEscaped(out, entry.month);
  out += " (" + std::to_string(entry.count) + ")</a></li>\n";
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

// Walks one box newest first, as the page lists it. The result counts the
// messages walked; `stopped` when the caller asked to stop.
CExportResult WalkBox(const CExportOptions& options, Box box, bool withBodies,
                      const std::function<void(const Row& row)>& each) {
  CExportOptions oneBox = options;
  oneBox.boxes = {box};
  return CExporter::ForEachMessage(oneBox, CArchiveReader::Order::NewestFirst, withBodies,
                                   [&](const Row& row, Box) { each(row); });
}

// The table of contents: for each box, one entry per month. False when
// stopped.
bool WriteContents(const CExportOptions& options, COutputFile& file) {
  file.Write("<nav>\n<h2>目次</h2>\n");
  std::string text;
  for (const Box box : options.boxes) {
    file.Write(std::string("<h3><a href=\"#") + CArchiveReader::BoxName(box) + "\">" + BoxHeading(box) +
               "</a></h3>\n<ul>\n");
    MonthEntry entry;
    const auto writeEntry = [&] {
      text.clear();
      AppendMonthEntry(text, entry);
      file.Write(text);
    };
    const CExportResult walk = WalkBox(options, box, false, [&](const Row& row) {
      const std::string_view month = MonthOf(row.dateTime);
      if (entry.count > 0 && month == entry.month) {
        ++entry.count;
        return;
      }
      if (entry.count > 0) writeEntry();
      entry = {std::string(month), Anchor(row, box), 1};
    });
    if (walk.stopped) return false;
    if (entry.count > 0) writeEntry();
    file.Write("</ul>\n");
  }
  file.Write("</nav>\n");
  return true;
}

// Every message, box by box. False when stopped.
bool WriteMessages(const CExportOptions& options, COutputFile& file, CExportResult& result) {
  std::string text;
  for (const Box box : options.boxes) {
    file.Write(std::string("<section id=\"") + CArchiveReader::BoxName(box) + "\">\n<h2>" + BoxHeading(box) +
               "</h2>\n");
    const CExportResult walk = WalkBox(options, box, true, [&](const Row& row) {
      text.clear();
      AppendArticle(text, row, box);
      file.Write(text);
    });
    if (walk.stopped) return false;
    result.messages += walk.messages;
    result.skipped += walk.skipped;
    file.Write("</section>\n");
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
  if (!WriteContents(options, file) || !WriteMessages(options, file, result)) {
    result.stopped = true;
    result.partial = file.writesThrough();
    return result;
  }
  file.Write("</body>\n</html>\n");
  file.Commit();
  return result;
}
