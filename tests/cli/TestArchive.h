#pragma once
// Builds archives for the tests through the real store, in a temp folder.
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

// Creates `file` with the five tables and stores `messages` in this order.
void WriteArchive(const std::string& file, const std::vector<TestMessage>& messages);

// A mix that matters to the exports: markup, non-BMP characters, "From "
// lines, CR LF, an over-long line, a missing date, a user without a row.
std::vector<TestMessage> TrickyMessages();

MessageId IdOf(const std::string& hex);

// Checks a JSON Lines export line by line against `expected`, in order: every
// field, the date as ISO 8601 in +09:00 (null for a message without one).
void ExpectJsonLines(const std::string& exported, const std::vector<TestMessage>& expected);
