// pavoke-bench reparse: `pavoke-cli reparse` over 10,000 kept message pages
// (page file read back, digests checked, pages parsed, archive compared)
// beside parsing the same pages from memory, which is the least any
// reparse has to do.
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/ArchiveGenerator.h"
#include "bench/BenchGroup.h"
#include "cli/CPageReparser.h"
#include "mixiLib/CMixiMessage.h"
#include "mixiLib/MessagePageParams.h"
#include "mixiLib/MessagePageParse.h"
#include "mixiLib/WebClientInit.h"
#include "store/CArchiveReader.h"
#include "store/CPageFile.h"
#include "store/KeptPage.h"
#include "tests/support/FakeMixiServer.h"
#include "tests/support/TempDir.h"

namespace {

// Each run is a full reparse of all 10000 pages, so three runs are enough to take a best from.
constexpr int kPages = 10000;
constexpr int kRuns = 3;

// A message page laid out as the site's, of about 25 KB: a head with its
// style sheets and scripts, the navigation, the message header, a body of
// about 2 KB with line breaks, links and entities, and the footer.
std::string MessagePage(int n) {
  std::string page = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=euc-jp\">\n";
  page += "<title>[mixi] メッセージ詳細</title>\n";
  for (int i = 0; i < 40; ++i) {
    page += "<link rel=\"stylesheet\" href=\"/static/css/basic" + std::to_string(i) + ".css?1234567\" type=\"text/css\">\n";
    page += "<script type=\"text/javascript\" src=\"/static/js/lib" + std::to_string(i) + ".js?1234567\"></script>\n";
  }
  page += "</head><body>\n<div id=\"headerArea\"><ul class=\"globalNavigation\">\n";
  for (int i = 0; i < 60; ++i) {
    page += "<li class=\"navi" + std::to_string(i) + "\"><a href=\"/home.pl?from=global_navi_" + std::to_string(i) +
            "\">ホーム</a></li>\n";
  }
  page += "</ul></div>\n<div class=\"messageDetailHead\">\n";
  // The sender id cycles through 97 values, from 1000 to 1096, and the nickname follows it.
  page += "<dl><dt>差出人</dt><dd><a href=\"show_friend.pl?id=" + std::to_string(1000 + n % 97) + "\">ユーザー" +
          std::to_string(n % 97) + "</a></dd></dl>\n";
  page += "<dd>2009年7月6日 9時5分</dd>\n<h3>件名 " + std::to_string(n) + " &amp; ご報告</h3>\n</div>\n";
  page += "<div id=\"message_body\" class=\"messageDetailBody FANCYURL_EMBED\">";
  for (int line = 0; line < 20; ++line) {
    // Twenty body lines, each ending in a carriage return, a br tag and CRLF. The id in the text
    // shifts with n, so no two pages have the same body.
    page += "本文の行 " + std::to_string(line + n) + " です。&lt;<a href=\"show_friend.pl?id=5\">友だち</a>&gt;\r<br>\r\n";
  }
  page += "</div>\r\n<div class=\"formButtons01\">\r\n<a href=\"reply.pl\">返信</a></div>\r\n";
  for (int i = 0; i < 60; ++i) {
    page += "<li><a href=\"/list_community.pl?from=footer_" + std::to_string(i) + "\">コミュニティ</a></li>\n";
  }
  page += "</body></html>\n";
  return FakeMixiServer::ToEucJp(page);
}

// The status line and content type only. Each kept page adds its own Content-Length line after
// this.
const std::string kHead = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=EUC-JP\r\n";

int RunReparseBench(int, char**) {
  WebClientInit webClient;
  const TempDir dir;
  const auto archive = dir.file("mixi_001.db");
  GenerateArchive(archive, ArchiveGeneratorOptions{kPages, 0, 97, 2005, 10, 1});

  // A kept page for every archived message.
  std::vector<std::string> pages;
  CPageFile pageFile(CPageFile::PathFor(archive.wstring()));
  // Walks the inbox oldest first, so the i-th kept page is paired with the i-th oldest archived
  // message. The callback returns true for every row.
  CArchiveReader(archive.wstring())
      .forEachMessage(CArchiveReader::Box::Inbox, CArchiveReader::Order::OldestFirst, false,
                      [&](CArchiveReader::Row& row) {
                        std::string id;
                        MessageIdToString(row.id, id);
                        pages.push_back(MessagePage(static_cast<int>(pages.size())));
                        const std::string body = pages.back();
                        // The page's address carries this row's own message id.
                        pageFile.Append(KeptPage{"http://mixi.jp/view_message.pl?id=" + id + "&box=inbox",
                                                 kHead + "Content-Length: " + std::to_string(body.size()) + "\r\n",
                                                 body, false});
                        return true;
                      });

  CPageReparser::Report report;
  // The reparser is built inside the timed call, so opening the archive and the page file counts
  // in every run.
  const double reparseMs = BestOfMs(kRuns, [&] {
    CPageReparser reparser(archive.wstring(), CPageFile::PathFor(archive.wstring()));
    report = reparser.Compare();
  });
  // A reparse that compared fewer messages than were kept would be timing less work, so the bench
  // stops instead.
  if (report.compared != pages.size()) throw std::runtime_error("the reparse did not compare every message");

  std::size_t parsed = 0;
  // The floor: the same pages parsed from memory, each into a fresh record, with no file or
  // archive access.
  const double parseMs = BestOfMs(kRuns, [&] {
    parsed = 0;
    for (const std::string& page : pages) {
      CMixiMessage record;
      parsed += ParseMessagePage(page.data(), page.size(), record, InboxPageParams()) ? 1 : 0;
    }
  });
  if (parsed != pages.size()) throw std::runtime_error("a bench page did not parse");

  std::printf("reparse %zu: %.0f ms, parse only %.0f ms, ratio %.2f\n", pages.size(), reparseMs, parseMs,
              reparseMs / parseMs);
  return 0;
}

BenchGroup group("reparse", &RunReparseBench);

}  // namespace
