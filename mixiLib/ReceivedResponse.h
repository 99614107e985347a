#pragma once
// One page response as the web client received it, handed to whoever keeps
// pages (the retrieval worker's page file). Valid only during the call that
// hands it over.
#include <string_view>

struct ReceivedResponse {
  std::string_view url;   // where the response came from, after redirects
  std::string_view head;  // status line and header lines, each ending in CR LF
  std::string_view body;  // the body as read (de-chunked), cut at the buffer when `cut`
  bool cut = false;
};
