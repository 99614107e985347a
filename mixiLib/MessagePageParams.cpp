#include "mixiLib/MessagePageParams.h"

namespace {

// The required texts start with a character that is rare in a page's markup,
// so that looking for them in a line that lacks them is quick.

MessagePageParams MakePageParams(const std::wstring& box) {
  return MessagePageParams{
      // The nickname is the link's text up to its first "</a>" (lazy), so a
      // second link on the line is not swallowed into it.
      LinePattern(L"<a href=\"show_friend\\.pl\\?id=([0-9]+)\">(.*?)<\\/a>", L"show_friend.pl?id="),
      LinePattern(L"<dd>([0-9]+)年([0-9]+)月([0-9]+)日 ([0-9]+)時([0-9]+)分</dd>", L"年"),
      LinePattern(L"<h3>(.+)</h3>", L"<h3>"),
      L"/view_message.pl?id=",
      L"&box=" + box,
      L"<div id=\"message_body\" class=\"messageDetailBody FANCYURL_EMBED\">",
      L"<div class=\"formButtons01\">",
      L"%04d/%02d/%02d %02d:%02d",
  };
}

}  // namespace

const MessagePageParams& InboxPageParams() {
  static const MessagePageParams params = MakePageParams(L"inbox");
  return params;
}

const MessagePageParams& OutboxPageParams() {
  static const MessagePageParams params = MakePageParams(L"outbox");
  return params;
}
