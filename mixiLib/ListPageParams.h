#pragma once
// What the list scan needs to know about one box's list pages.
#include <string>

#include "mixiLib/LinePattern.h"

struct ListPageParams {
  std::wstring listPath;          // put before the page number
  std::wstring boxQuery;          // put after the page number
  LinePattern nextPageRegex;      // link to the next page; group 1 its number
  LinePattern messageLinkRegex;   // a message link; group 1 the id text
};

// Built once: WebClientInit builds them at program start, before any thread.
const ListPageParams& InboxListParams();
const ListPageParams& OutboxListParams();
