#pragma once
// What the message page parser needs to know about one box's message pages.
#include <string>

#include "mixiLib/LinePattern.h"

struct MessagePageParams {
  LinePattern userLinkRegex;  // group 1 user id, group 2 nickname
  LinePattern dateRegex;      // groups 1-5 year, month, day, hour, minute
  LinePattern titleRegex;     // group 1 title
  std::wstring viewPath;
  std::wstring boxQuery;
  std::wstring bodyBegin;     // the line that starts the body
  std::wstring bodyEnd;       // the line after the body
  std::wstring dateFormat;
};

// Built once: WebClientInit builds them at program start, before any thread.
const MessagePageParams& InboxPageParams();
const MessagePageParams& OutboxPageParams();
