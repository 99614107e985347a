// The JSON Lines export, byte for byte: every line is what nlohmann-json's
// dump gives for the same object (compact, UTF-8 kept as it is, invalid text
// replaced), the format the export has always had. The texts are put into the
// archive as raw UTF-16, so they hold what no UTF-8 test text can: unpaired
// surrogates, and control characters (NUL among them).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CExporter.h"
#include "platform/TextConvert.h"
#include "tests/cli/TestArchive.h"
#include "tests/support/ReadFile.h"
#include "tests/support/TempDir.h"

namespace {

using Box = CArchiveReader::Box;

// A text as the archive holds it, and as the export must read it.
struct TextCase {
  const char* name;
  std::u16string stored;
  std::string utf8;
};

std::u16string Units(std::initializer_list<char16_t> units) { return std::u16string(units); }

// A body shows without its lone CRs (no case holds a CR LF of its own).
std::string WithoutCarriageReturns(std::string text) {
  std::erase(text, '\r');
  return text;
}

// Every code unit below 0x20, and DEL: JSON escapes the former (short forms
// where it has them, "\u00XX" in small letters otherwise) and not DEL. (NUL
// is left out: the archive's texts end at it.) Long enough that each also
// sits in the middle of a 16-byte block, where a string scan works block by
// block.
TextCase ControlCharacters() {
  TextCase c{"control characters", u"", ""};
  for (char16_t unit = 1; unit < 0x20; ++unit) {
    c.stored += unit;
    c.stored += u'.';
    c.utf8 += static_cast<char>(unit);
    c.utf8 += '.';
  }
  c.stored += u'\x7f';
  c.utf8 += '\x7f';
  return c;
}

std::vector<TextCase> Cases() {
  return {
      {"quotes and backslashes", u"say \"hi\" to C:\\temp\\ and /slashes/ </script>",
       "say \"hi\" to C:\\temp\\ and /slashes/ </script>"},
      ControlCharacters(),
      // A literal backslash-u text next to a real escape: only the escape's
      // hex digits are the export's to change.
      {"escape look-alikes", u"\x1f and \\u00AB and \\\\u00CD \\u", "\x1f and \\u00AB and \\\\u00CD \\u"},
      {"line and paragraph separators", u"a\u2028b\u2029c", "a\xE2\x80\xA8" "b\xE2\x80\xA9" "c"},
      // Not at the start: SQLite takes a leading byte order mark for its own.
      {"byte order mark and non-characters", u"x\uFEFFy\uFFFEz\uFFFF", "x\xEF\xBB\xBFy\xEF\xBF\xBEz\xEF\xBF\xBF"},
      {"emoji and CJK beyond the BMP", u"絵文字 😀 𠮷 ｶﾅ", "絵文字 😀 𠮷 ｶﾅ"},
      {"lone lead surrogate", Units({u'a', 0xD83D, u'b'}), "a\xEF\xBF\xBD" "b"},
      {"lone trail surrogate", Units({0xDE00, u'z'}), "\xEF\xBF\xBDz"},
      {"surrogates the wrong way round", Units({0xDE00, 0xD83D}), "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"lead surrogate at the end", Units({u'x', 0xD83D}), "x\xEF\xBF\xBD"},
      {"empty", u"", ""},
  };
}

// Replaces a text column of the rows matching `where` with raw UTF-16.
void StoreUtf16(sqlite3* db, const std::string& update, const std::u16string& text, int userId) {
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, update.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_bind_text16(statement, 1, text.data(), static_cast<int>(text.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
  sqlite3_bind_int(statement, 2, userId);
  EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE) << sqlite3_errmsg(db);
  sqlite3_finalize(statement);
}

TEST(ExportJsonBytesTest, EveryLineIsWhatNlohmannDumpGives) {
  TempDir dir;
  const std::string archive = dir.file("mixi_001.db").string();
  const std::vector<TextCase> cases = Cases();

  // One message and one user per case, in the export's order (by date; the
  // first has no date).
  std::vector<TestMessage> messages;
  for (std::size_t n = 0; n < cases.size(); ++n) {
    char id[33];
    std::snprintf(id, sizeof id, "%032zx", n + 1);
    char date[64];
    std::snprintf(date, sizeof date, "2010/01/01 00:%02zu", n);
    const int userId = n == 1 ? 2147483647 : static_cast<int>(100 + n);
    messages.push_back({Box::Inbox, id, userId, "nick", "title", n == 0 ? "" : date, "body"});
  }
  WriteArchive(archive, messages);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(archive.c_str(), &db), SQLITE_OK);
  for (std::size_t n = 0; n < cases.size(); ++n) {
    const std::u16string& text = cases[n].stored;
    const int userId = messages[n].userId;
    StoreUtf16(db, "UPDATE mixi_inbox SET title = ?1 WHERE user_id = ?2", text, userId);
    StoreUtf16(db, "UPDATE mixi_inbox SET body = ?1 WHERE user_id = ?2", text + u"\r\n" + text, userId);
    StoreUtf16(db, "UPDATE mixi_users SET nickname = ?1 WHERE user_id = ?2", u"<" + text + u">", userId);
  }
  sqlite3_close(db);

  CExportOptions options;
  options.archive = platform::NarrowToWide(archive);
  options.format = ExportFormat::JsonLines;
  options.output = dir.file("out.jsonl");
  options.boxes = {Box::Inbox};
  ASSERT_EQ(CExporter::Run(options).messages, cases.size());

  std::istringstream lines(ReadFile(options.output));
  std::string line;
  for (std::size_t n = 0; n < cases.size(); ++n) {
    SCOPED_TRACE(cases[n].name);
    const TestMessage& m = messages[n];
    const std::string& text = cases[n].utf8;
    const nlohmann::ordered_json object = {
        {"box", "inbox"},
        {"id", m.id},
        {"user_id", m.userId},
        {"nickname", "<" + text + ">"},
        {"title", text},
        {"date", n == 0 ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json("2010-01-01T00:" + m.dateTime.substr(14) + ":00+09:00")},
        {"body", WithoutCarriageReturns(text) + "\n" + WithoutCarriageReturns(text)},
    };
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
  }
  EXPECT_FALSE(std::getline(lines, line)) << "more lines than messages";
  EXPECT_EQ(ReadFile(options.output).back(), '\n');
}

}  // namespace
