#pragma once
// The parse of one message page already in memory (CMixi fetches it).
#include <cstddef>

#include "mixiLib/CMixiMessage.h"
#include "mixiLib/MessagePageParams.h"

// Line by line: the last user link, date and title before the page stops set
// userId and nickname, dateTime and title; the body is the concatenation of
// the cleaned lines from the one holding bodyBegin (after a user link) up to
// the line before the one holding bodyEnd, or to the page's end. A user link
// inside the body ends the body at that line. Nothing after the bodyEnd line
// is read. What the page lacks stays as it was in `record`.
void ParseMessagePage(const char* bytes, std::size_t length, CMixiMessage& record, const MessagePageParams& params);
