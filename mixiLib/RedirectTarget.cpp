/*
 * Reads redirect addresses with libcurl's URL API and decides whether the client may follow them.
 * ResolveRedirect checks the host name, then the scheme, moves plain http to https once the site
 * was reached over https, and reports the final address, scheme and port. PathAndQuery cuts an
 * address down to the part a request line needs, using the same parser. Every libcurl handle and
 * string is owned by a unique_ptr, so each early return frees it.
 */
#include "mixiLib/RedirectTarget.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <memory>
#include <optional>
#include <string_view>

namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct PartDeleter {
  void operator()(char* part) const { curl_free(part); }
};
using Url = std::unique_ptr<CURLU, UrlDeleter>;

// Copies a part out of libcurl's allocation, which is freed on return. Gives nullopt when the part
// is absent, for example a URL with no query.
std::optional<std::string> Part(CURLU* url, CURLUPart which, unsigned int flags = 0) {
  char* raw = nullptr;
  if (curl_url_get(url, which, &raw, flags) != CURLUE_OK) return std::nullopt;
  const std::unique_ptr<char, PartDeleter> owned(raw);
  return std::string(raw);
}

// Host names are ASCII (an international name travels in its ACE form).
bool SameHostName(std::string_view a, std::string_view b) {
  // The four-iterator std::equal also compares lengths, so "host" and "host." differ.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

std::uint16_t PortNumber(const std::string& text) {
  std::uint16_t port = 0;
  // from_chars leaves port at 0 when the text is not a number or exceeds 65535.
  std::from_chars(text.data(), text.data() + text.size(), port);
  return port;
}

}  // namespace

RedirectTarget ResolveRedirect(const std::string& location, const std::string& siteHost, std::uint16_t httpsPort) {
  RedirectTarget target;
  const Url url(curl_url());
  // Any parse failure returns the target with its default verdict, Unreadable.
  if (!url || curl_url_set(url.get(), CURLUPART_URL, location.c_str(), 0) != CURLUE_OK) return target;
  const std::optional<std::string> scheme = Part(url.get(), CURLUPART_SCHEME);
  const std::optional<std::string> host = Part(url.get(), CURLUPART_HOST);
  if (!scheme || !host) return target;
  target.host = *host;

  // The host first: a refusal then names where the form would have gone.
  if (!SameHostName(*host, siteHost)) {
    target.verdict = RedirectTarget::Verdict::OtherHost;
    return target;
  }
  if (*scheme != "http" && *scheme != "https") {
    target.verdict = RedirectTarget::Verdict::OtherScheme;
    return target;
  }
  if (*scheme == "http" && httpsPort != 0) {
    // The site spoke https before: the session cookie stays off plain http.
    const std::string port = std::to_string(httpsPort);
    if (curl_url_set(url.get(), CURLUPART_SCHEME, "https", 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_PORT, port.c_str(), 0) != CURLUE_OK) {
      return target;
    }
  }
  const std::optional<std::string> followed = Part(url.get(), CURLUPART_URL);
  const std::optional<std::string> finalScheme = Part(url.get(), CURLUPART_SCHEME);
  const std::optional<std::string> port = Part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  // If any part is missing, the verdict stays Unreadable even though the host and scheme passed.
  if (!followed || !finalScheme || !port) return target;
  target.verdict = RedirectTarget::Verdict::Follow;
  target.url = *followed;
  target.https = *finalScheme == "https";
  target.port = PortNumber(*port);
  return target;
}

std::string PathAndQuery(const std::string& url) {
  const Url parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::string();
  // A missing path becomes "/", so the result can always start a request line.
  std::string text = Part(parsed.get(), CURLUPART_PATH).value_or("/");
  if (const std::optional<std::string> query = Part(parsed.get(), CURLUPART_QUERY)) text += "?" + *query;
  return text;
}
