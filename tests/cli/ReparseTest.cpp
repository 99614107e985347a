// `pavoke-cli reparse`: the kept pages parsed again mend rows an older parse
// got wrong, only on request, never bring back a deleted message, and ask
// nothing of the site. Also how keeping pages is turned off.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "platform/TextConvert.h"
#include "store/CArchiveReader.h"
#include "store/CPageFile.h"
#include "tests/cli/CliProcess.h"
#include "tests/cli/TestArchive.h"
#include "tests/support/FakeMixiServer.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using Site = FakeMixiServer;

namespace {

// The same account goes to the fake site and into the settings file, so the retrieval can log in.
const char* const kEmail = "me@example.com";
const char* const kPassword = "secret";

// sqlite3_exec runs every statement in the string, so one call can apply a whole multi-statement
// change. A failed open stops the test, and a failed statement reports SQLite's message.
void Execute(const fs::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// The archive's image of an id: Data1, Data2 and Data3 low byte first.
std::string StoredIdLiteral(const std::string& idText) {
  MessageId id;
  MessageIdFromString(idText, id);
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Builds an SQLite blob literal with two uppercase hex digits per byte, high half first. For
  // example, the byte 0x1A adds "1A".
  std::string literal = "X'";
  for (const std::uint8_t byte : ToImage(id)) {
    literal += kHex[byte >> 4];
    literal += kHex[byte & 15];
  }
  return literal + "'";
}

// Every message shares the title "A &amp; B" and the time 2010/05/06 07:08, as the expected rows
// below show.
Site::Message Message(const char* id, int userId, std::string nickname, std::vector<std::string> body) {
  return {id, userId, std::move(nickname), "A &amp; B", 2010, 5, 6, 7, 8, std::move(body)};
}

constexpr const char* kFirst = "00000000000000000000000000000001";
constexpr const char* kSecond = "00000000000000000000000000000002";
constexpr const char* kSent = "00000000000000000000000000000003";
// As the site writes the sender: linked twice on one line.
const std::string kLinkedTwice = "ゆうこ</a>さん（<a href=\"show_friend.pl?id=13579\">プロフィール";

class ReparseTest : public ::testing::Test {
 protected:
  // Two inbox messages and one outbox message. The first inbox body links a second friend (24680),
  // and both messages from 13579 carry the twice-linked nickname line.
  ReparseTest() {
    site.SetCredentials(kEmail, kPassword);
    std::ofstream(settingsFile()) << "[Account]\nEmail=" << kEmail << "\nPassword=" << kPassword << "\n";
    site.AddMessage(Site::Box::Inbox, Message(kFirst, 13579, kLinkedTwice,
                                              {"紹介します", "<a href=\"show_friend.pl?id=24680\">たろう</a>さんです",
                                               "よろしく"}));
    site.AddMessage(Site::Box::Inbox, Message(kSecond, 555, "ほか", {"short"}));
    site.AddMessage(Site::Box::Outbox, Message(kSent, 13579, kLinkedTwice, {"返事"}));
  }

  fs::path settingsFile() const { return dir.file("pavoke.ini"); }
  fs::path archive() const { return dir.file("mixi_001.db"); }
  fs::path pageFile() const { return fs::path(CPageFile::PathFor(archive().wstring())); }

  // The temporary directory's path goes into the CLI's options, and the tests then look for the
  // archive and page file in that directory.
  CliResult Run(std::vector<std::string> args) const {
    return CliProcess::Run(args, {dir.path().string(), {}, false});
  }

  // Points the retrieval at the fake site's port with no pause between requests. The extra flags
  // are appended last so that each case can add its own.
  CliResult Retrieve(std::vector<std::string> extra = {}) const {
    std::vector<std::string> args{"retrieve",      "--settings", settingsFile().string(),
                                  "--test-server", "127.0.0.1:" + std::to_string(site.port()),
                                  "--test-pause-ms", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    return Run(args);
  }

  TempDir dir;
  Site site;
};

TEST_F(ReparseTest, FindsAndOnRequestMendsRowsOfAnOlderParseThenFindsNothing) {
  const CliResult run = Retrieve();
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  ASSERT_TRUE(fs::exists(pageFile()));
  const auto retrieved = ReadArchive(archive());
  // A correct parse cuts the nickname at its first "</a>", keeps only the text of the friend link
  // in the body, and joins the lines with CRLF.
  ASSERT_EQ(retrieved.at(std::string("inbox/") + kFirst), "13579|ゆうこ|A &amp; B|2010/05/06 07:08|紹介します\r\nたろうさんです\r\nよろしく");

  // What the older parse stored: the friend linked in the body taken for
  // the sender, the body cut at that link, the nickname run on to the last
  // "</a>" of its line; and a message the user deleted since.
  Execute(archive(), "UPDATE mixi_inbox SET user_id = 24680, body = '紹介します' WHERE message_id = " +
                         StoredIdLiteral(kFirst) + ";"
                         "INSERT INTO mixi_users (user_id, nickname) VALUES (24680, 'たろう');"
                         "UPDATE mixi_users SET nickname = '" + kLinkedTwice + "' WHERE user_id = 13579;"
                         "DELETE FROM mixi_inbox WHERE message_id = " + StoredIdLiteral(kSecond) + ";");
  const auto damaged = ReadArchive(archive());
  // Clearing the requests here means that the final check sees only what the reparse runs asked
  // for.
  site.ClearRequests();

  // Without --apply, reparse only reports differences, and the archive is checked to be unchanged
  // below.
  const CliResult found = Run({"reparse"});
  ASSERT_EQ(found.status, 0) << found.err;
  // The nickname is told once, on the user's newest kept page (the outbox
  // message, fetched last).
  EXPECT_EQ(found.out.substr(0, found.out.find('\n') + 1), std::string("inbox ") + kFirst + ": user, body\n");
  EXPECT_NE(found.out.find(std::string("outbox ") + kSent + ": nickname\n"), std::string::npos) << found.out;
  // Three message pages were kept: two inbox and one outbox.
  EXPECT_NE(found.out.find("3 kept message page(s) read (0 not usable"), std::string::npos) << found.out;
  // Only kFirst and kSent are still archived, because kSecond was deleted. kFirst differs in user
  // and body, and kSent differs in its sender's nickname.
  EXPECT_NE(found.out.find("2 archived message(s) compared, 2 differ"), std::string::npos) << found.out;
  // The one kept message with no archived row is the deleted kSecond.
  EXPECT_NE(found.out.find("1 kept message(s) not in the archive"), std::string::npos) << found.out;
  EXPECT_EQ(ReadArchive(archive()), damaged);  // only looked

  const CliResult applied = Run({"reparse", "--apply"});
  ASSERT_EQ(applied.status, 0) << applied.err;
  // The replaced message is kFirst and the nickname set is that of user 13579. No user is added
  // because 24680 was already inserted by the older parse's rows.
  EXPECT_NE(applied.out.find("Replaced 1 message(s); set 1 nickname(s); added 0 user(s)."), std::string::npos)
      << applied.out;
  auto expected = retrieved;
  expected.erase(std::string("inbox/") + kSecond);  // stays deleted
  EXPECT_EQ(ReadArchive(archive()), expected);

  const CliResult again = Run({"reparse"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(std::count(again.out.begin(), again.out.end(), '\n'), 1) << again.out;  // the summary only
  EXPECT_NE(again.out.find("2 archived message(s) compared, 0 differ"), std::string::npos) << again.out;
  EXPECT_TRUE(site.Targets().empty());  // nothing asked of the site
}

// `name` becomes the suffix of each instantiated test's name.
struct OffCase {
  const char* name;
  const char* settings;  // added to the settings file
  std::vector<std::string> flags;
};

class KeepPagesOffTest : public ReparseTest, public ::testing::WithParamInterface<OffCase> {};

TEST_P(KeepPagesOffTest, NothingIsKeptAndReparseSaysSo) {
  // The case's settings are appended after the account section that the constructor wrote.
  std::ofstream(settingsFile(), std::ios::app) << GetParam().settings;
  const CliResult retrieved = Retrieve(GetParam().flags);
  ASSERT_EQ(retrieved.status, 0) << retrieved.err;
  // Turning off page keeping still archives all three messages. Only the page file is missing.
  EXPECT_EQ(ReadArchive(archive()).size(), 3u);
  EXPECT_FALSE(fs::exists(pageFile()));

  const CliResult reparse = Run({"reparse", "--apply"});
  EXPECT_EQ(reparse.status, 0) << reparse.err;
  // A missing page file is reported but is not an error, even with --apply.
  EXPECT_NE(reparse.out.find("No page file"), std::string::npos) << reparse.out;
}

// Page keeping is turned off either by the command-line flag or by KeepPages=0 under [Archive] in
// the settings file.
INSTANTIATE_TEST_SUITE_P(Ways, KeepPagesOffTest,
                         ::testing::Values(OffCase{"Flag", "", {"--no-keep-pages"}},
                                           OffCase{"SettingsFile", "[Archive]\nKeepPages=0\n", {}}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(ReparseTest, DamagedPageFileChangesNothingAndExitsWithOne) {
  ASSERT_EQ(Retrieve().status, 0);
  // Changing the body gives an apply something to mend, so an unchanged archive shows that nothing
  // was written.
  Execute(archive(), "UPDATE mixi_inbox SET body = 'old' WHERE message_id = " + StoredIdLiteral(kFirst) + ";");
  const auto before = ReadArchive(archive());
  std::fstream file(pageFile(), std::ios::in | std::ios::out | std::ios::binary);
  // Four 0xFF bytes are written into the middle of the page file, so some kept pages before the
  // damage can still be read.
  file.seekp(static_cast<std::streamoff>(fs::file_size(pageFile()) / 2));
  file.write("\xFF\xFF\xFF\xFF", 4);
  // The stream is closed so the bytes are written out before the CLI opens the file.
  file.close();

  const CliResult result = Run({"reparse", "--apply"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("damaged"), std::string::npos) << result.err;
  // Even the mends from pages before the damage are not applied: the archive is left exactly as it
  // was.
  EXPECT_EQ(ReadArchive(archive()), before);
}

}  // namespace
