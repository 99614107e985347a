#include "mixiLib/ListPageParams.h"

namespace {

// The required texts start with a character that is rare in a page's markup,
// so that looking for them in a line that lacks them is quick.

ListPageParams MakeListParams(const std::wstring& box) {
  return ListPageParams{
      L"/list_message.pl?page=",
      L"&box=" + box,
      LinePattern(L"<a href=\"list_message\\.pl\\?page=([0-9]+)&box=" + box + L"\">次を表示</a>",
                  L"次を表示</a>"),
      LinePattern(L"<a [Hh][Rr][Ee][Ff]=\"view_message\\.pl\\?id=([0-9a-f]+)&box=" + box + L"&page=[0-9]+\">",
                  L"view_message.pl?id="),
  };
}

}  // namespace

const ListPageParams& InboxListParams() {
  static const ListPageParams params = MakeListParams(L"inbox");
  return params;
}

const ListPageParams& OutboxListParams() {
  static const ListPageParams params = MakeListParams(L"outbox");
  return params;
}
