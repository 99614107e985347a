// The HTML export's table of contents: per box, one entry per month
// ("2009/07 (3)"), newest first as the page, each linking to the first
// message of its month on the page; messages without a date have an entry of
// their own. Every message keeps its own anchor.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "cli/CExporter.h"
#include "platform/TextConvert.h"
#include "tests/cli/TestArchive.h"
#include "tests/support/ReadFile.h"
#include "tests/support/TempDir.h"

using Box = CArchiveReader::Box;

namespace {

struct Entry {
  std::string month;
  int count;
  std::string anchor;  // where the entry links to
  bool operator==(const Entry&) const = default;
};

void PrintTo(const Entry& e, std::ostream* out) { *out << e.month << " (" << e.count << ") -> " << e.anchor; }

TestMessage Message(Box box, const std::string& id, const std::string& date) {
  return {box, id, 7, "bob", "title " + id.substr(0, 4), date, "body"};
}

// The entries of one box's list in the table of contents.
std::vector<Entry> Entries(const std::string& html, Box box) {
  const std::size_t navEnd = html.find("</nav>");
  const std::size_t start = html.find(std::string("<h3><a href=\"#") + CArchiveReader::BoxName(box) + "\">");
  if (navEnd == std::string::npos || start == std::string::npos || start > navEnd) return {};
  const std::string list = html.substr(start, html.find("</ul>", start) - start);
  static const std::regex kEntry("<li><a href=\"#([^\"]+)\">([^<]+) \\((\\d+)\\)</a></li>\n");
  std::vector<Entry> entries;
  for (std::sregex_iterator it(list.begin(), list.end(), kEntry), end; it != end; ++it) {
    entries.push_back({(*it)[2], std::stoi((*it)[3]), (*it)[1]});
  }
  return entries;
}

TEST(ExportContentsTest, OneEntryPerMonthLinkingToItsFirstMessage) {
  TempDir dir;
  const std::vector<TestMessage> messages = {
      Message(Box::Inbox, "a0000000000000000000000000000001", "2009/07/01 10:00"),
      Message(Box::Inbox, "a0000000000000000000000000000002", "2009/07/31 23:59"),
      Message(Box::Inbox, "a0000000000000000000000000000003", "2009/07/15 08:00"),
      Message(Box::Inbox, "a0000000000000000000000000000004", "2009/08/01 00:00"),
      // One minute: the lower id is the first of the month on the page.
      Message(Box::Inbox, "a0000100000000000000000000000005", "2010/01/02 03:04"),
      Message(Box::Inbox, "a0000001000000000000000000000006", "2010/01/02 03:04"),
      Message(Box::Inbox, "a0000000000000000000000000000007", ""),
      Message(Box::Outbox, "b0000000000000000000000000000001", "2009/07/20 12:00"),
      Message(Box::Outbox, "b0000000000000000000000000000002", "2011/03/01 09:00"),
      Message(Box::Outbox, "b0000000000000000000000000000003", "2011/03/02 09:00"),
  };
  WriteArchive(dir.file("mixi_001.db").string(), messages);
  CExportOptions options;
  options.archive = platform::NarrowToWide(dir.file("mixi_001.db").string());
  options.format = ExportFormat::Html;
  options.output = dir.file("out.html");
  options.boxes = {Box::Inbox, Box::Outbox};
  ASSERT_EQ(CExporter::Run(options).messages, messages.size());
  const std::string html = ReadFile(dir.file("out.html"));

  EXPECT_EQ(Entries(html, Box::Inbox), (std::vector<Entry>{
                                           {"2010/01", 2, "inbox-a0000001000000000000000000000006"},
                                           {"2009/08", 1, "inbox-a0000000000000000000000000000004"},
                                           {"2009/07", 3, "inbox-a0000000000000000000000000000002"},
                                           {"日付なし", 1, "inbox-a0000000000000000000000000000007"},
                                       }));
  EXPECT_EQ(Entries(html, Box::Outbox), (std::vector<Entry>{
                                            {"2011/03", 2, "outbox-b0000000000000000000000000000003"},
                                            {"2009/07", 1, "outbox-b0000000000000000000000000000001"},
                                        }));
  // Every link of the contents leads to an article on the page.
  const std::string nav = html.substr(0, html.find("</nav>"));
  std::size_t links = 0;
  static const std::regex kLink("href=\"#([^\"]+)\"");
  for (std::sregex_iterator it(nav.begin(), nav.end(), kLink), end; it != end; ++it, ++links) {
    const std::string anchor = (*it)[1];
    const bool isBox = anchor == "inbox" || anchor == "outbox";
    EXPECT_NE(html.find((isBox ? "<section id=\"" : "<article id=\"") + anchor + "\""), std::string::npos) << anchor;
  }
  EXPECT_EQ(links, 2u + 4u + 2u);  // the boxes and the months, nothing per message
  // Every message keeps its anchor.
  for (const TestMessage& m : messages) {
    const std::string anchor = std::string(CArchiveReader::BoxName(m.box)) + "-" + m.id;
    EXPECT_NE(html.find("<article id=\"" + anchor + "\""), std::string::npos) << anchor;
  }
}

}  // namespace
