#pragma once
// Recognising the site's sign-in page in a response. The site answers any
// page request of a lapsed session with its sign-in form (status 200), so a
// page that holds the form is no page of the kind asked for.
#include <string_view>

// True when `page` holds a <form> whose action posts to the sign-in path
// "/login.pl": written relative ("/login.pl", "login.pl") or absolute
// ("http://mixi.jp/login.pl", "//mixi.jp/login.pl"), with or without a query.
// Tag and attribute names are matched in any case, the action value as
// written. The page's bytes are EUC-JP; only ASCII is looked at.
bool HoldsSignInForm(std::string_view page);
