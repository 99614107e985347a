// pavoke-bench parse: parsing a 100 KB message page and a 20-link list page
// from memory, each beside a bare iconv decode of the same bytes, line by
// line, that produces the wide text and nothing else.
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchGroup.h"
#include "mixiLib/CMixiMessage.h"
#include "mixiLib/DecodePageLines.h"
#include "mixiLib/IconvDescriptor.h"
#include "mixiLib/ListPageScan.h"
#include "mixiLib/MessagePageParse.h"
#include "mixiLib/WebClientInit.h"

namespace {

// Each timing is the best of kRounds rounds, and each round parses or decodes the page kRepeats
// times, so one round is long enough to measure.
constexpr int kRounds = 7;
constexpr int kRepeats = 50;

// Converts the generated UTF-8 page to kPageEncoding. The output buffer gets twice the input size
// plus 16 bytes, and the unused tail is trimmed afterwards. Any iconv failure throws, including a
// character that does not convert or a buffer that runs out, so a bench never runs on a partly
// converted page.
std::string ToEucJp(const std::string& utf8) {
  const IconvDescriptor cd(kPageEncoding, "UTF-8");
  if (!cd.valid()) throw std::runtime_error("no EUC-JP-MS encoder");
  std::string out(utf8.size() * 2 + 16, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* to = out.data();
  size_t outLeft = out.size();
  if (iconv(cd.get(), &in, &inLeft, &to, &outLeft) == static_cast<size_t>(-1)) {
    throw std::runtime_error("bench page does not encode");
  }
  // Only the bytes iconv wrote are kept: the size minus the room left in outLeft.
  out.resize(out.size() - outLeft);
  return out;
}

// A message page of about `bytes` bytes laid out as the site's: head, user
// link, date, title, a long Japanese body with line breaks, links and
// entities, and the footer after the end marker.
std::string MessagePage(size_t bytes) {
  std::string page;
  page += "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=euc-jp\">\n";
  for (int i = 0; i < 60; ++i) {
    page += "<link rel=\"stylesheet\" href=\"/static/css/basic" + std::to_string(i) + ".css\" type=\"text/css\">\n";
  }
  page += "</head><body>\n<div class=\"messageDetailHead\">\n";
  page += "<dl><dt>差出人</dt><dd><a href=\"show_friend.pl?id=123456\">ニックネーム</a></dd></dl>\n";
  page += "<dd>2009年7月6日 9時5分</dd>\n<h3>お久しぶりです &amp; ご報告</h3>\n</div>\n";
  std::string body = "<div id=\"message_body\" class=\"messageDetailBody FANCYURL_EMBED\">";
  const std::string sentence =
      "こんにちは、お元気ですか。先日の件ですが&nbsp;<a href=\"http://example.jp/\">こちら</a>をご覧ください"
      "&lt;重要&gt;①ｱｲｳ～\r<br>";
  std::string footer = "</div>\n<div class=\"formButtons01\">\n<a href=\"reply.pl\">返信</a></div>\n";
  for (int i = 0; i < 40; ++i) footer += "<li><a href=\"/home.pl?from=navi" + std::to_string(i) + "\">ホーム</a></li>\n";
  footer += "</body></html>\n";
  // The target applies to the converted page, and conversion shrinks the Japanese text, so the
  // UTF-8 text is grown to 1.4 times the target. For 100 * 1024 that is 143360 bytes of UTF-8.
  while (page.size() + body.size() + footer.size() < bytes * 14 / 10) {  // UTF-8 is larger than EUC-JP
    body += sentence;
    // After each append the remainder falls below one sentence's length only when the body has
    // just crossed a multiple of 2000 bytes. So a newline goes in about once per 2000 bytes, which
    // gives the line-by-line decode many lines to split.
    if (body.size() % 2000 < sentence.size()) body += "\n";  // the body spans several lines
  }
  return ToEucJp(page + body + footer);
}

std::string ListPage(int links) {
  std::string page = "<html><head><title>メッセージ</title></head><body>\n";
  // Eighty navigation blocks come before the table, so the scan has to pass unrelated links before
  // it reaches the list.
  for (int i = 0; i < 80; ++i) page += "<div class=\"navi\"><a href=\"/home.pl\">ホーム</a></div>\n";
  page += "<table class=\"messageList\">\n";
  for (int i = 0; i < links; ++i) {
    char id[33];
    // The 33-byte buffer holds 8 hex digits of i, 24 fixed characters and the terminating NUL,
    // which gives each link a distinct 32-character id.
    std::snprintf(id, sizeof id, "%08x89abcdef0123456789abcdef", static_cast<unsigned>(i));
    page += "<tr><td class=\"subject\"><a href=\"view_message.pl?id=" + std::string(id) +
            "&box=inbox&page=1\">件名その" + std::to_string(i) + "</a></td><td>送信者</td><td>07月06日</td></tr>\n";
  }
  page += "</table>\n<a href=\"list_message.pl?page=2&box=inbox\">次を表示</a>\n</body></html>\n";
  return ToEucJp(page);
}

// The decode alone: the same line splitting and iconv calls, nothing else.
size_t DecodeOnly(const std::string& page) {
  const IconvDescriptor cd("WCHAR_T", kPageEncoding);
  // Each input byte yields at most one wide character, so page.size() + 1 wide characters hold any
  // single line.
  const size_t capacity = page.size() + 1;  // enough for any line of the page
  const auto buffer = std::make_unique_for_overwrite<wchar_t[]>(capacity);
  size_t produced = 0;
  size_t start = 0;
  while (start < page.size()) {
    const void* feed = std::memchr(page.data() + start, '\n', page.size() - start);
    const size_t end = feed ? static_cast<size_t>(static_cast<const char*>(feed) - page.data()) : page.size();
    char* in = const_cast<char*>(page.data() + start);
    size_t inLeft = end - start;
    char* out = reinterpret_cast<char*>(buffer.get());
    size_t outLeft = capacity * sizeof(wchar_t);
    // Resets the converter's state before each line, so every line decodes from the initial state,
    // as it would if decoded on its own.
    iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
    iconv(cd.get(), &in, &inLeft, &out, &outLeft);
    // Adds the wide characters written for this line: the capacity minus the room left.
    produced += capacity - outLeft / sizeof(wchar_t);
    // Steps past the newline. When no newline is left, end is page.size() and the loop stops.
    start = end + 1;
  }
  return produced;
}

void Report(const char* what, double parseMs, double decodeMs) {
  // Turns a round's total into microseconds per page. With a best round of 25 ms: 25 * 1000 / 50 =
  // 500 us.
  const double parseUs = parseMs * 1000.0 / kRepeats;
  const double decodeUs = decodeMs * 1000.0 / kRepeats;
  std::printf("parse %s: %.1f us, decode only %.1f us, ratio %.2f\n", what, parseUs, decodeUs, parseUs / decodeUs);
}

int RunParseBench(int, char**) {
  const WebClientInit init;
  const std::string message = MessagePage(100 * 1024);
  const std::string list = ListPage(20);

  // Each result is added into this volatile value, so the compiler cannot drop the parse and
  // decode loops as unused work.
  volatile size_t sink = 0;
  CMixiMessage record;
  const double messageParse = BestOfMs(kRounds, [&] {
    for (int i = 0; i < kRepeats; ++i) {
      // The record is reset before every parse, so each repeat starts from an empty record.
      record = CMixiMessage();
      ParseMessagePage(message.data(), message.size(), record, InboxPageParams());
      sink = sink + record.body.size();
    }
  });
  const double messageDecode = BestOfMs(kRounds, [&] {
    for (int i = 0; i < kRepeats; ++i) sink = sink + DecodeOnly(message);
  });
  // Checked after timing, so the check costs nothing in the measurement. The user id 123456 is the
  // one written into the generated page's sender link.
  if (record.userId != 123456 || record.body.empty()) throw std::runtime_error("bench message page did not parse");

  IdTextList ids;
  const double listParse = BestOfMs(kRounds, [&] {
    for (int i = 0; i < kRepeats; ++i) {
      ids.clear();
      bool more = false;
      int page = 1;
      // more and page are fresh for each repeat, so every scan starts from the same state.
      ScanListPage(list.data(), list.size(), InboxListParams(), nullptr, ids, more, page);
      sink = sink + ids.size();
    }
  });
  const double listDecode = BestOfMs(kRounds, [&] {
    for (int i = 0; i < kRepeats; ++i) sink = sink + DecodeOnly(list);
  });
  // ListPage(20) wrote 20 message links, so a different count means the scan did not find them
  // all.
  if (ids.size() != 20) throw std::runtime_error("bench list page did not scan");

  std::printf("message page %zu bytes, list page %zu bytes\n", message.size(), list.size());
  Report("message page", messageParse, messageDecode);
  Report("list page", listParse, listDecode);
  return 0;
}

const BenchGroup group("parse", &RunParseBench);

}  // namespace
