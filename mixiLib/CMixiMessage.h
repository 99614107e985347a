#pragma once
// One retrieved message, as read from its page.
#include <cstdint>
#include <string>

struct CMixiMessage {
  std::int32_t userId = 0;  // user of the page's user link; 0 = none found
  std::wstring nickname;    // that link's text
  std::wstring title;
  std::wstring body;        // plain text
  std::wstring dateTime;    // "YYYY/MM/DD hh:mm"
};
