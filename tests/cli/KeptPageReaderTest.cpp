// The page file's message pages read and parsed on two threads: file order,
// what is not usable, a reader stopped early, a damaged file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cli/CKeptPageReader.h"
#include "store/CPageFile.h"
#include "store/KeptPage.h"
#include "store/PageFileError.h"
#include "tests/support/FakeMixiServer.h"
#include "tests/support/TempDir.h"

namespace {

using Box = CArchiveReader::Box;

// Formats 0x1000 + n as 32 lowercase hex digits, so n = 5 gives 28 zeros followed by "1005". The
// buffer of 33 leaves room for the terminator.
std::string IdText(int n) {
  char id[33];
  std::snprintf(id, sizeof id, "%032x", 0x1000 + n);
  return id;
}

// Builds the markup that the reader parses for message n: the sender link with id 100 + n, the
// nickname "user<n>", a date, the title "title <n>" and the body "body <n>". The markup is
// converted with FakeMixiServer::ToEucJp before it is kept.
std::string MessageBody(int n) {
  return FakeMixiServer::ToEucJp(
      "<dl><dd><a href=\"show_friend.pl?id=" + std::to_string(100 + n) + "\">user" + std::to_string(n) +
      "</a></dd></dl>\n<dd>2009年7月6日 9時5分</dd>\n<h3>title " + std::to_string(n) +
      "</h3>\n<div id=\"message_body\" class=\"messageDetailBody FANCYURL_EMBED\">body " + std::to_string(n) +
      "\n<div class=\"formButtons01\">\n");
}

// Puts the fixed host before the target and a text/html header after the status line. `cut` is
// stored as the page's last field, and the test below expects a cut page to come out not usable.
KeptPage Page(const std::string& target, const std::string& status, std::string body, bool cut = false) {
  return KeptPage{"http://127.0.0.1:8080" + target, "HTTP/1.1 " + status + "\r\nContent-Type: text/html\r\n",
                  std::move(body), cut};
}

std::string View(Box box, int n) {
  return std::string("/view_message.pl?id=") + IdText(n) + (box == Box::Inbox ? "&box=inbox" : "&box=outbox");
}

class KeptPageReaderTest : public ::testing::Test {
 protected:
  // Each call opens the page file again and appends one page, so pages sit in the file in call
  // order.
  void Keep(const KeptPage& page) { CPageFile(file.wstring()).Append(page); }

  // Calls Next until it returns false. One page object is reused and copied into the vector on
  // each pass.
  std::vector<KeptMessagePage> ReadAll() {
    CKeptPageReader reader(file.wstring());
    std::vector<KeptMessagePage> pages;
    KeptMessagePage page;
    while (reader.Next(page)) pages.push_back(page);
    return pages;
  }

  TempDir dir;
  std::filesystem::path file = dir.file("mixi_001.warc.gz");
};

TEST_F(KeptPageReaderTest, MessagePagesComeOutInFileOrderWithWhatTheyHold) {
  Keep(Page("/list_message.pl?page=1&box=inbox", "200 OK", "<a href=\"view_message.pl?id=1\">"));
  Keep(Page(View(Box::Inbox, 1), "200 OK", MessageBody(1)));
  Keep(Page(View(Box::Outbox, 2), "500 Internal Server Error", "oops"));
  Keep(Page(View(Box::Inbox, 3), "200 OK", MessageBody(3), true));
  Keep(Page(View(Box::Inbox, 4), "200 OK", FakeMixiServer::ToEucJp("<form action=\"/login.pl\">\n")));
  Keep(Page(View(Box::Outbox, 5), "200 OK", MessageBody(5)));

  const std::vector<KeptMessagePage> pages = ReadAll();
  ASSERT_EQ(pages.size(), 5u);  // the list page is none
  // Pages 2, 3 and 4 still come out as message pages but are not usable: a 500 status, a cut page
  // and a login form instead of a message. Only complete 200 pages with a message body are usable.
  const struct {
    Box box;
    int n;
    bool usable;
  } expected[] = {{Box::Inbox, 1, true}, {Box::Outbox, 2, false}, {Box::Inbox, 3, false},
                  {Box::Inbox, 4, false}, {Box::Outbox, 5, true}};
  for (std::size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(pages[i].box, expected[i].box);
    EXPECT_EQ(pages[i].idText, IdText(expected[i].n));
    EXPECT_EQ(pages[i].order, i + 2);  // after the warcinfo and the list page
    EXPECT_EQ(pages[i].usable, expected[i].usable);
  }
  EXPECT_EQ(pages[4].userId, 105);
  EXPECT_EQ(pages[4].nickname, L"user5");
  // Title and body are compared as HashText values, not as text.
  EXPECT_TRUE(pages[4].title == HashText(L"title 5"));
  EXPECT_TRUE(pages[4].body == HashText(L"body 5"));
  EXPECT_FALSE(pages[4].body == pages[0].body);
}

TEST_F(KeptPageReaderTest, AReaderLeftEarlyStopsItsThread) {
  // With 200 pages, the reading thread runs out of room long before the test takes its single
  // page.
  for (int n = 0; n < 200; ++n) Keep(Page(View(Box::Inbox, n), "200 OK", MessageBody(n)));
  CKeptPageReader reader(file.wstring());
  KeptMessagePage page;
  ASSERT_TRUE(reader.Next(page));
  EXPECT_EQ(page.idText, IdText(0));
  // The reader is destroyed while its thread waits for room: no hang.
}

TEST_F(KeptPageReaderTest, ADamagedFileGivesThePagesBeforeTheDamageThenItsError) {
  for (int n = 0; n < 3; ++n) Keep(Page(View(Box::Inbox, n), "200 OK", MessageBody(n)));
  // This is the size after three pages, so offset whole + 30 falls inside the fourth page's record
  // and the first three stay intact.
  const auto whole = std::filesystem::file_size(file);
  Keep(Page(View(Box::Inbox, 3), "200 OK", MessageBody(3)));
  {
    std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
    bytes.seekp(static_cast<std::streamoff>(whole + 30));
    bytes.write("\xFF\xFF\xFF\xFF\xFF\xFF", 6);
  }
  CKeptPageReader reader(file.wstring());
  KeptMessagePage page;
  for (int n = 0; n < 3; ++n) {
    ASSERT_TRUE(reader.Next(page));
    EXPECT_EQ(page.idText, IdText(n));
  }
  // After the good pages, the damage is thrown as PageFileError rather than reported as the end of
  // the file.
  EXPECT_THROW(reader.Next(page), PageFileError);
}

}  // namespace
