#pragma once
// Builds large archives for the benchmarks: users, then messages with bodies
// of about 1 KB (as UTF-8) of mixed Japanese and ASCII text, dated over ten
// years, in one transaction through the SQLite C API so that 100,000
// messages take seconds. The tables are made by the store itself, so the
// file is a real archive (UTF-16, the program's CREATE texts).
//
//   TempDir folder;
//   const auto file = folder.file("mixi_001.db");
//   GenerateArchive(file, ArchiveGeneratorOptions{});
#include <sqlite3.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

#include "ids/MessageId.h"
#include "store/CMixiArchive.h"

struct ArchiveGeneratorOptions {
  int inboxMessages = 100000;
  int outboxMessages = 0;
  int users = 1000;
  int firstYear = 2005;
  int years = 10;
  std::uint32_t seed = 20060102;
};

// Exactly one message in a hundred (of each box) holds this word in its
// body; no other generated text contains it.
inline constexpr char16_t kGeneratedFindWord16[] = u"カワセミ";
inline const std::wstring kGeneratedFindWord = L"カワセミ";

// The user id of the n-th generated user (n from 0).
inline int GeneratedUserId(int n) { return 100001 + n * 7; }

namespace archive_generator_detail {

inline void Check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
  }
}

inline const std::array<const char16_t*, 16> kPhrases = {
    u"今日はとてもいい天気でしたね。", u"See you at the station at 7pm. ",
    u"先日はありがとうございました！", u"Did you read the new diary entry? ",
    u"来週の飲み会、参加できそうです。", u"I uploaded the photos from the trip. ",
    u"日記のコメント、読みました。", u"Happy birthday, hope it's a great year! ",
    u"東京は雨が続いています。", u"The concert was amazing, thanks for the ticket. ",
    u"また連絡しますね。", u"Let me know when you are free (maybe Sat?). ",
    u"コミュニティの件、了解です。", u"😀 This made my day. ",
    u"お疲れさまでした。", u"Call me tomorrow morning if possible. ",
};

inline const std::array<const char16_t*, 10> kNames = {
    u"たろう", u"Hanako", u"ゆき", u"kenji", u"さくら", u"Mike", u"あおい", u"ryo", u"みどり", u"Emma",
};

inline std::u16string Ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// UTF-8 size of UTF-16 text that holds no surrogate pairs but the emoji
// (close enough to keep the body size near its target).
inline size_t Utf8Size(const std::u16string& text) {
  size_t bytes = 0;
  for (char16_t c : text) bytes += c < 0x80 ? 1 : (c < 0x800 ? 2 : (c >= 0xD800 && c <= 0xDFFF ? 2 : 3));
  return bytes;
}

inline std::u16string DateTime(std::mt19937& random, const ArchiveGeneratorOptions& options) {
  using namespace std::chrono;
  const sys_days first = year_month_day{year{options.firstYear}, January, day{1}};
  const sys_days end = year_month_day{year{options.firstYear + options.years}, January, day{1}};
  std::uniform_int_distribution<int> dayPick(0, static_cast<int>((end - first).count()) - 1);
  std::uniform_int_distribution<int> minutePick(0, 24 * 60 - 1);
  const year_month_day date{first + days{dayPick(random)}};
  const int minute = minutePick(random);
  char text[32];
  std::snprintf(text, sizeof text, "%04d/%02u/%02u %02d:%02d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), minute / 60, minute % 60);
  return Ascii(text);
}

inline void InsertMessages(sqlite3* db, const char* table, int count, int idBase, std::mt19937& random,
                           const ArchiveGeneratorOptions& options) {
  const std::string sql = std::string("INSERT INTO ") + table +
                          " (message_id, user_id, title, date_time, body) VALUES (?, ?, ?, ?, ?);";
  sqlite3_stmt* stmt = nullptr;
  Check(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), db, "prepare insert");
  std::uniform_int_distribution<size_t> phrasePick(0, kPhrases.size() - 1);
  std::uniform_int_distribution<int> userPick(0, options.users - 1);
  const std::u16string findWord = kGeneratedFindWord16;
  for (int i = 0; i < count; ++i) {
    MessageId id;
    id.Data1 = static_cast<std::uint32_t>(idBase + i + 1);  // unique within the archive
    id.Data2 = static_cast<std::uint16_t>(random());
    id.Data3 = static_cast<std::uint16_t>(random());
    for (auto& byte : id.Data4) byte = static_cast<std::uint8_t>(random());
    const MessageIdImage image = ToImage(id);

    const std::u16string title = (i % 3 == 0 ? u"Re: " : u"") + std::u16string(kPhrases[phrasePick(random)]);
    const std::u16string dateTime = DateTime(random, options);
    std::u16string body;
    while (Utf8Size(body) < 1000) {
      body += kPhrases[phrasePick(random)];
      if (random() % 4 == 0) body += u"\r\n";
      if (i % 100 == 0 && body.size() > 200 && body.find(findWord) == std::u16string::npos) body += findWord;
    }

    Check(sqlite3_bind_blob(stmt, 1, image.data(), static_cast<int>(image.size()), SQLITE_TRANSIENT), db, "bind");
    Check(sqlite3_bind_int(stmt, 2, GeneratedUserId(userPick(random))), db, "bind");
    Check(sqlite3_bind_text16(stmt, 3, title.data(), static_cast<int>(title.size() * 2), SQLITE_TRANSIENT), db, "bind");
    Check(sqlite3_bind_text16(stmt, 4, dateTime.data(), static_cast<int>(dateTime.size() * 2), SQLITE_TRANSIENT), db, "bind");
    Check(sqlite3_bind_text16(stmt, 5, body.data(), static_cast<int>(body.size() * 2), SQLITE_TRANSIENT), db, "bind");
    Check(sqlite3_step(stmt), db, "insert message");
    sqlite3_reset(stmt);
  }
  sqlite3_finalize(stmt);
}

inline void InsertUsers(sqlite3* db, const ArchiveGeneratorOptions& options) {
  sqlite3_stmt* stmt = nullptr;
  Check(sqlite3_prepare_v2(db, "INSERT INTO mixi_users (user_id, nickname) VALUES (?, ?);", -1, &stmt, nullptr), db,
        "prepare users");
  for (int n = 0; n < options.users; ++n) {
    const std::u16string nickname = kNames[static_cast<size_t>(n) % kNames.size()] + Ascii(std::to_string(n));
    Check(sqlite3_bind_int(stmt, 1, GeneratedUserId(n)), db, "bind");
    Check(sqlite3_bind_text16(stmt, 2, nickname.data(), static_cast<int>(nickname.size() * 2), SQLITE_TRANSIENT), db,
          "bind");
    Check(sqlite3_step(stmt), db, "insert user");
    sqlite3_reset(stmt);
  }
  sqlite3_finalize(stmt);
}

}  // namespace archive_generator_detail

// Creates `file` (which must not exist yet) as a filled archive.
inline void GenerateArchive(const std::filesystem::path& file, const ArchiveGeneratorOptions& options) {
  namespace detail = archive_generator_detail;
  CMixiArchive(file.wstring()).open();
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + file.string());
  }
  try {
    std::mt19937 random(options.seed);
    detail::Check(sqlite3_exec(db, "PRAGMA synchronous = OFF; BEGIN;", nullptr, nullptr, nullptr), db, "begin");
    detail::InsertUsers(db, options);
    detail::InsertMessages(db, "mixi_inbox", options.inboxMessages, 0, random, options);
    detail::InsertMessages(db, "mixi_outbox", options.outboxMessages, options.inboxMessages, random, options);
    detail::Check(sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr), db, "commit");
  } catch (...) {
    sqlite3_close(db);
    throw;
  }
  sqlite3_close(db);
}
