#pragma once
// The parse of one message page already in memory (CMixi fetches it, and
// reparse reads it back from the page file).
#include <cstddef>

#include "mixiLib/CMixiMessage.h"
#include "mixiLib/MessagePageParams.h"

// A message page has a header (every line before the first line holding
// bodyBegin) and a body (from that line up to the line before the next one
// holding bodyEnd, or to the page's end). Nothing after the bodyEnd line is
// read.
//
// The sender's user link, the date and the title are taken from the header
// only; of several matching header lines the last one counts. The user link
// is the first link to show_friend.pl on its line, and the nickname is that
// link's text up to its first "</a>". A show_friend.pl link inside the body
// is body text like any other: it neither names the sender nor ends the
// body. The body is the concatenation of its cleaned lines (ToPlainText).
//
// A message from a user who left the site has no user link in its header:
// the site shows the sender's name as plain text. Such a page still counts
// as a message when its header has a title and a date, and the page holds
// both body markers: then departedUser becomes true, userId is left alone
// (0 in a new record), nickname is the text of the header's first <dd>
// element with its tags removed (empty when the header has no <dd>, or when
// that first <dd> is the date), and the body is read as for any message.
//
// What the page lacks stays as it was in `record`; a page that is neither
// kind of message adds nothing to the body. Returns true when the record can
// be stored: the header had a user link with a user id other than 0, or it
// is a departed user's page.
bool ParseMessagePage(const char* bytes, std::size_t length, CMixiMessage& record, const MessagePageParams& params);
