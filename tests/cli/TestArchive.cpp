/*
 * Fills and reads archive files through the real store classes, so tests can compare views and
 * exports against known content. WriteArchive stores TestMessage rows with CMixiArchive and adds a
 * user row at most once per user id. ReadArchive walks both boxes through CArchiveReader and
 * flattens each message into one string keyed by box and id. TrickyMessages and SiteStyleMessages
 * supply the inputs. ExpectJsonLines checks an export against the same TestMessage list, in order,
 * through DisplayLabel and DisplayBody.
 */
#include "tests/cli/TestArchive.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "platform/TextConvert.h"
#include "store/CMixiArchive.h"
#include "store/DisplayText.h"

// The status of MessageIdFromString is not checked: text with fewer than 32 hex digits, or all
// zeros, yields the null identifier, as MessageIdTest shows.
MessageId IdOf(const std::string& hex) {
  MessageId id;
  MessageIdFromString(hex, id);
  return id;
}

// The std::map sorts by key, so comparisons see every inbox entry before every outbox entry and
// ids in text order, whatever the archive's row order.
ArchiveContent ReadArchive(const std::filesystem::path& file) {
  ArchiveContent content;
  const CArchiveReader reader(platform::NarrowToWide(file.string()));
  for (const auto box : {CArchiveReader::Box::Inbox, CArchiveReader::Box::Outbox}) {
    reader.forEachMessage(box, CArchiveReader::Order::OldestFirst, true, [&](const CArchiveReader::Row& row) {
      std::string id;
      MessageIdToString(row.id, id);
      // A key looks like "inbox/0123456789abcdef0123456789abcdef"; the value joins user id,
      // nickname, title, date and body with "|", as read back from the store.
      content[std::string(CArchiveReader::BoxName(box)) + "/" + id] = std::to_string(row.userId) + "|" +
                                                                      row.nickname + "|" + row.title + "|" +
                                                                      row.dateTime + "|" + row.body;
      return true;
    });
  }
  return content;
}

void WriteArchive(const std::string& file, const std::vector<TestMessage>& messages) {
  CMixiArchive archive(platform::NarrowToWide(file));
  archive.open();
  for (const TestMessage& m : messages) {
    // A user row is written only for the first message of a user id that has a non-empty nickname.
    // A later nickname for that id is not stored, and an empty nickname leaves the message without
    // a user row.
    if (!m.nickname.empty() && !archive.userExists(m.userId)) {
      archive.insertUser(m.userId, platform::NarrowToWide(m.nickname));
    }
    // The member pointer picks the insert method by box, so both boxes share one call with the
    // same arguments.
    const auto insert = m.box == CArchiveReader::Box::Inbox ? &CMixiArchive::insertInboxMessage
                                                            : &CMixiArchive::insertOutboxMessage;
    (archive.*insert)(IdOf(m.id), m.userId, platform::NarrowToWide(m.title), platform::NarrowToWide(m.dateTime),
                      platform::NarrowToWide(m.body));
  }
}

std::vector<TestMessage> TrickyMessages() {
  using Box = CArchiveReader::Box;
  // Vector order is not date order. The 1111… and 2222… messages share user 7 and the same minute,
  // user 9 has no row, and the last outbox entry has no date.
  return {
      {Box::Inbox, "0123456789abcdef0123456789abcdef", 42, "山田 太郎😀", "<script>alert(\"x\")</script> & 件名",
       "2006/01/02 03:04", "From here\r\n>From there\r\n>>From far\r\nFromage\r\n絵文字 😀 𠮷"},
      {Box::Inbox, "11111111111111111111111111111111", 7, "bob", "plain ascii", "2006/01/10 00:00",
       "line one\nline two\rline three"},
      {Box::Inbox, "22222222222222222222222222222222", 7, "bob", "same minute", "2006/01/10 00:00",
       std::string(1500, 'x') + "\nshort"},
      {Box::Inbox, "44444444444444444444444444444444", 9, "", "no user row", "2005/12/31 23:59", "who?"},
      {Box::Outbox, "33333333333333333333333333333333", 42, "山田 太郎😀", "返信: お元気ですか", "2007/03/04 05:06",
       "From me to you\nです"},
      {Box::Outbox, "55555555555555555555555555555555", 7, "bob", "no date", "", "dateless"},
  };
}

std::vector<SiteStyleMessage> SiteStyleMessages() {
  using Box = CArchiveReader::Box;
  // The expected texts trace the decoding per field. In nickname and title one level of references
  // is decoded, so &amp;lt; becomes &lt;, while &bogus;, &amp without a semicolon and &#0; stay.
  // In the body &quot;, &apos; and numeric references are decoded but &lt;, &gt; and &amp; are
  // left; a lone CR is dropped and CR LF becomes LF.
  return {
      {{Box::Inbox, "a0000000000000000000000000000001", 61, "&lt;ゆう&gt; &amp; co",
        "Re: A &amp; B &quot;&#12354;&#x3042;&quot; &amp;lt;", "2009/07/06 09:05",
        "\r一行目\r\n二行目 &quot;引用&quot; &lt;b&gt;\r\n\r"},
       "<ゆう> & co", "Re: A & B \"ああ\" &lt;", "一行目\n二行目 \"引用\" &lt;b&gt;\n"},
      {{Box::Outbox, "a0000000000000000000000000000002", 62, "ken&#x2F;ji", "&bogus; &amp &#0; &eacute;t&eacute;",
        "2009/07/07 10:00", "\rこんにちは&apos;s\r\n\r\rまた&#x3042; &amp;amp;\r\n\r"},
       "ken/ji", "&bogus; &amp &#0; été", "こんにちは's\nまたあ &amp;amp;\n"},
  };
}

void ExpectJsonLines(const std::string& exported, const std::vector<TestMessage>& expected) {
  std::istringstream lines(exported);
  std::size_t row = 0;
  for (std::string line; std::getline(lines, line); ++row) {
    // This stops on an extra line before indexing past expected; the count check at the end
    // catches too few lines. Being an ASSERT in a void helper, it returns from this helper only.
    ASSERT_LT(row, expected.size());
    const TestMessage& m = expected[row];
    const nlohmann::json object = nlohmann::json::parse(line);
    EXPECT_EQ(object.at("box"), CArchiveReader::BoxName(m.box));
    EXPECT_EQ(object.at("id"), m.id);
    EXPECT_EQ(object.at("user_id"), m.userId);
    EXPECT_EQ(object.at("nickname"), DisplayLabel(m.nickname));
    EXPECT_EQ(object.at("title"), DisplayLabel(m.title));
    EXPECT_EQ(object.at("body"), DisplayBody(m.body));
    // A message without a date must export JSON null, not an empty string.
    if (m.dateTime.empty()) {
      EXPECT_TRUE(object.at("date").is_null()) << m.id;
    } else {
      const std::string& d = m.dateTime;  // "YYYY/MM/DD hh:mm"
      // For example, "2006/01/02 03:04" must be exported as "2006-01-02T03:04:00+09:00", with
      // seconds always ":00".
      EXPECT_EQ(object.at("date"),
                d.substr(0, 4) + "-" + d.substr(5, 2) + "-" + d.substr(8, 2) + "T" + d.substr(11, 5) + ":00+09:00");
    }
  }
  EXPECT_EQ(row, expected.size());
}
