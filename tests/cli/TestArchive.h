#pragma once
// Builds archives for the tests through the real store, in a temp folder.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ids/MessageId.h"
#include "store/CArchiveReader.h"

struct TestMessage {
  CArchiveReader::Box box;
  std::string id;  // 32 hex digits
  int userId;
  std::string nickname;  // "" = no user row
  std::string title;
  std::string dateTime;
  std::string body;
};

// An archive's messages: "inbox/ID" or "outbox/ID" -> user id, nickname,
// title, date and body as stored, joined by "|".
using ArchiveContent = std::map<std::string, std::string>;
ArchiveContent ReadArchive(const std::filesystem::path& file);

// Creates `file` with the five tables and stores `messages` in this order.
void WriteArchive(const std::string& file, const std::vector<TestMessage>& messages);

// A mix that matters to the exports: markup, non-BMP characters, "From "
// lines, CR LF, an over-long line, a missing date, a user without a row.
std::vector<TestMessage> TrickyMessages();

// A message as the site's pages leave it in the archive (character
// references in nickname and title; a body with CR LF for each break and a
// lone CR for each line end of the page), and what every view and export
// must show of it.
struct SiteStyleMessage {
  TestMessage stored;
  std::string nickname, title, body;  // as shown
};
std::vector<SiteStyleMessage> SiteStyleMessages();

MessageId IdOf(const std::string& hex);

// Checks a JSON Lines export line by line against `expected`, in order: every
// field, the texts as shown (DisplayText.h), the date as ISO 8601 in +09:00
// (null for a message without one).
void ExpectJsonLines(const std::string& exported, const std::vector<TestMessage>& expected);
