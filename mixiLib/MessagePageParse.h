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
//
// A message from a user who left the site has no user link at all: the site
// shows the sender's name as plain text. Such a page still counts as a
// message when its header (the lines before the first line holding
// bodyBegin) has a title and a date, and the page holds both body markers:
// then departedUser becomes true, userId is left alone (0 in a new record),
// nickname is the text of the header's first <dd> element with its tags
// removed (empty when the header has no <dd>, or when that first <dd> is the
// date), and the body is read from the bodyBegin line to the line before
// bodyEnd as for any message. A page with a user link anywhere is parsed
// exactly as above and never counts as a departed user's page.
//
// Returns true when the record can be stored: the page had a user link with
// a user id other than 0, or it is a departed user's page.
bool ParseMessagePage(const char* bytes, std::size_t length, CMixiMessage& record, const MessagePageParams& params);
