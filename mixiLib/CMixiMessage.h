#pragma once
// One retrieved message, as read from its page.
#include <cstdint>
#include <string>

struct CMixiMessage {
  std::int32_t userId = 0;  // user of the page's user link; 0 = none found
  std::wstring nickname;    // that link's text (a departed user's: the sender's <dd> text)
  std::wstring title;
  std::wstring body;        // plain text
  std::wstring dateTime;    // "YYYY/MM/DD hh:mm"
  bool departedUser = false;  // the sender left the site: no user link, userId 0
};
