#include "tests/cli/TestArchive.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "platform/TextConvert.h"
#include "store/CMixiArchive.h"

MessageId IdOf(const std::string& hex) {
  MessageId id;
  MessageIdFromString(hex, id);
  return id;
}

void WriteArchive(const std::string& file, const std::vector<TestMessage>& messages) {
  CMixiArchive archive(platform::NarrowToWide(file));
  archive.open();
  for (const TestMessage& m : messages) {
    if (!m.nickname.empty() && !archive.userExists(m.userId)) {
      archive.insertUser(m.userId, platform::NarrowToWide(m.nickname));
    }
    const auto insert = m.box == CArchiveReader::Box::Inbox ? &CMixiArchive::insertInboxMessage
                                                            : &CMixiArchive::insertOutboxMessage;
    (archive.*insert)(IdOf(m.id), m.userId, platform::NarrowToWide(m.title), platform::NarrowToWide(m.dateTime),
                      platform::NarrowToWide(m.body));
  }
}

std::vector<TestMessage> TrickyMessages() {
  using Box = CArchiveReader::Box;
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

void ExpectJsonLines(const std::string& exported, const std::vector<TestMessage>& expected) {
  std::istringstream lines(exported);
  std::size_t row = 0;
  for (std::string line; std::getline(lines, line); ++row) {
    ASSERT_LT(row, expected.size());
    const TestMessage& m = expected[row];
    const nlohmann::json object = nlohmann::json::parse(line);
    EXPECT_EQ(object.at("box"), CArchiveReader::BoxName(m.box));
    EXPECT_EQ(object.at("id"), m.id);
    EXPECT_EQ(object.at("user_id"), m.userId);
    EXPECT_EQ(object.at("nickname"), m.nickname);
    EXPECT_EQ(object.at("title"), m.title);
    EXPECT_EQ(object.at("body"), m.body);  // exactly as stored
    if (m.dateTime.empty()) {
      EXPECT_TRUE(object.at("date").is_null()) << m.id;
    } else {
      const std::string& d = m.dateTime;  // "YYYY/MM/DD hh:mm"
      EXPECT_EQ(object.at("date"),
                d.substr(0, 4) + "-" + d.substr(5, 2) + "-" + d.substr(8, 2) + "T" + d.substr(11, 5) + ":00+09:00");
    }
  }
  EXPECT_EQ(row, expected.size());
}
