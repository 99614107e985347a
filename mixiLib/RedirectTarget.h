#pragma once
// RedirectTarget: where a redirect from the site may take the next request.
// The transport follows redirects itself, so that the sign-in form and the
// session cookies never go anywhere but the host the user signs in to:
//   - another host name: not followed. Names are compared as written: an
//     address and a name for the same machine are different hosts. Another
//     port on the same name is the same site.
//   - http or https on the same host name: followed.
//   - once the site was reached over https, a plain http address on its
//     host is asked over https (at the port https was reached on).
//   - any other scheme, or an address that cannot be read: not followed.
#include <cstdint>
#include <string>

struct RedirectTarget {
  enum class Verdict { Follow, OtherHost, OtherScheme, Unreadable };

  Verdict verdict = Verdict::Unreadable;
  std::string url;         // Follow: the address to ask next
  std::string host;        // the host name the redirect named (for a refusal's detail)
  bool https = false;      // Follow: `url` is an https address
  std::uint16_t port = 0;  // Follow: `url`'s port, the scheme's default filled in
};

// `location`: the redirect's absolute address (curl resolves a relative
// Location against the request's address). `siteHost`: the host name the
// requests go to. `httpsPort`: the port the site was reached on over https,
// 0 while it has not been.
RedirectTarget ResolveRedirect(const std::string& location, const std::string& siteHost, std::uint16_t httpsPort);

// The path and query of an absolute address ("/login.pl" of
// "https://mixi.jp:443/login.pl"), read by the same URL parser; "" when it
// cannot be read.
std::string PathAndQuery(const std::string& url);
