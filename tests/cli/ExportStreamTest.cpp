// Exports of more messages than the export's read-ahead holds at once: the
// rows pass through reused buffers on a reading thread, and the mbox writer
// switches between messages it puts together from header lines and messages
// GMime writes whole (quoted-printable bodies). Every message must come out
// in order with its own texts, whatever came before it.
#include <gmime/gmime.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "cli/CExporter.h"
#include "cli/GMimeInit.h"
#include "cli/GObjectPtr.h"
#include "platform/TextConvert.h"
#include "store/DisplayText.h"
#include "tests/cli/TestArchive.h"
#include "tests/support/ReadFile.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using Box = CArchiveReader::Box;

namespace {

// The outbox's messages are numbered on from kInbox (200 to 279), so ids and texts never repeat
// across the boxes.
constexpr unsigned kInbox = 200;
constexpr unsigned kOutbox = 80;

// Strips only trailing '\n', so the body comparison ignores how many final newlines the mbox
// writer or GMime leaves.
std::string TrimNewlines(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// Texts of many lengths, so a reused buffer that kept a longer text's tail
// would show; every 37th body has a line too long for 8bit.
TestMessage Message(Box box, unsigned n) {
  char id[33];
  // 16 zeros, then n+1 in 16 hex digits; n=0 gives "000…0001". String order of the ids therefore
  // follows n.
  std::snprintf(id, sizeof id, "%016d%016x", 0, n + 1);
  char date[32];
  // The fields cycle with periods 12, 28, 24 and 60, so the dates are scattered across the year.
  // n=13 gives "2010/02/14 13:13".
  std::snprintf(date, sizeof date, "2010/%02u/%02u %02u:%02u", 1 + n % 12, 1 + n % 28, n % 24, n % 60);
  std::string body;
  // Each body has n%9+1 lines ending in CR LF, giving bodies of many lengths.
  for (unsigned line = 0; line <= n % 9; ++line) body += "本文 " + std::to_string(n) + " line " + std::to_string(line) + "\r\n";
  if (n % 37 == 0) body += std::string(1200, 'q');
  // A "From " at a line start, at n = 0, 11, 22, …, which the mbox writer must quote.
  if (n % 11 == 0) body += "From the start of a line\n";
  // User ids run from 500 to 512. Even ids get a Japanese nickname, so names are both ASCII and
  // multibyte.
  const int user = static_cast<int>(500 + n % 13);
  // Titles alternate between Japanese and ASCII and are padded with 0 to 36 'x'. Every 29th
  // message has no date.
  return {box, id, user, (user % 2 == 0 ? "ゆき" : "kenji") + std::to_string(user),
          (n % 3 == 0 ? "件名 " : "subject ") + std::to_string(n) + std::string(static_cast<std::size_t>(n % 5) * 9, 'x'),
          n % 29 == 0 ? "" : date, body};
}

class ExportStreamTest : public ::testing::Test {
 protected:
  // GMime must be set up before the mbox test parses. Sorting happens after the archive is
  // written, so the archive keeps the order of creation. An empty date compares lowest, so undated
  // messages lead their box.
  void SetUp() override {
    GMimeInit::Ensure();
    for (unsigned n = 0; n < kInbox; ++n) messages.push_back(Message(Box::Inbox, n));
    for (unsigned n = 0; n < kOutbox; ++n) messages.push_back(Message(Box::Outbox, kInbox + n));
    WriteArchive(dir.file("mixi_001.db").string(), messages);
    // The export's order: box by box, date then id.
    std::stable_sort(messages.begin(), messages.end(), [](const TestMessage& a, const TestMessage& b) {
      return std::tie(a.box, a.dateTime, a.id) < std::tie(b.box, b.dateTime, b.id);
    });
  }

  CExportOptions Options(ExportFormat format, const std::string& output) const {
    CExportOptions options;
    options.archive = platform::NarrowToWide(dir.file("mixi_001.db").string());
    options.format = format;
    options.output = dir.file(output);
    options.boxes = {Box::Inbox, Box::Outbox};
    return options;
  }

  TempDir dir;
  std::vector<TestMessage> messages;
};

TEST_F(ExportStreamTest, JsonLinesKeepEveryMessageInOrder) {
  const CExportResult result = CExporter::Run(Options(ExportFormat::JsonLines, "out.jsonl"));
  EXPECT_EQ(result.messages, messages.size());
  ExpectJsonLines(ReadFile(dir.file("out.jsonl")), messages);
}

TEST_F(ExportStreamTest, MboxKeepsEveryMessageInOrder) {
  const CExportResult result = CExporter::Run(Options(ExportFormat::Mbox, "out.mbox"));
  EXPECT_EQ(result.messages, messages.size());
  const std::string bytes = ReadFile(dir.file("out.mbox"));
  GObjectPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
  GObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
  g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MBOX);
  std::size_t row = 0;
  for (; !g_mime_parser_eos(parser.get()); ++row) {
    GObjectPtr<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), nullptr));
    ASSERT_TRUE(message);
    ASSERT_LT(row, messages.size());
    const TestMessage& m = messages[row];
    SCOPED_TRACE(m.id);
    EXPECT_STREQ(g_mime_message_get_message_id(message.get()), (m.id + "@mixi.jp").c_str());
    EXPECT_STREQ(g_mime_message_get_subject(message.get()), m.title.c_str());
    EXPECT_EQ(g_mime_message_get_date(message.get()) == nullptr, m.dateTime.empty());
    InternetAddressList* others =
        m.box == Box::Inbox ? g_mime_message_get_from(message.get()) : g_mime_message_get_to(message.get());
    ASSERT_EQ(internet_address_list_length(others), 1);
    EXPECT_STREQ(internet_address_get_name(internet_address_list_get_address(others, 0)), m.nickname.c_str());
    GMimeObject* part = g_mime_message_get_mime_part(message.get());
    ASSERT_TRUE(part != nullptr && GMIME_IS_TEXT_PART(part));
    const bool longLine = m.body.find(std::string(1200, 'q')) != std::string::npos;
    EXPECT_EQ(g_mime_part_get_content_encoding(GMIME_PART(part)),
              longLine ? GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE : GMIME_CONTENT_ENCODING_8BIT);
    const GCharPtr text(g_mime_text_part_get_text(GMIME_TEXT_PART(part)));
    std::string body = text.get();
    // mboxrd: the reader's part of the quoting.
    for (std::size_t at = body.find(">From "); at != std::string::npos; at = body.find(">From ", at)) body.erase(at, 1);
    EXPECT_EQ(TrimNewlines(body), TrimNewlines(DisplayBody(m.body)));
  }
  // Parsing must end exactly at the last expected message, so an extra or a dropped message fails
  // here.
  EXPECT_EQ(row, messages.size());
}

TEST_F(ExportStreamTest, StopHalfwayWritesNothing) {
  CExportOptions options = Options(ExportFormat::JsonLines, "out.jsonl");
  // The counter sits in a shared_ptr so every copy of the callback that the options or the export
  // make counts on the same number. From the third poll on, a stop is asked for.
  auto polls = std::make_shared<std::size_t>(0);
  options.stopRequested = [polls] { return ++*polls > 2; };
  const CExportResult result = CExporter::Run(options);
  EXPECT_TRUE(result.stopped);
  EXPECT_GT(result.messages, 0u);
  EXPECT_LT(result.messages, kInbox);
  // The stopped export has read some messages but fewer than the inbox holds, and it leaves no
  // partial output file.
  EXPECT_FALSE(fs::exists(dir.file("out.jsonl")));
}

}  // namespace
