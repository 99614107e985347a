#include "mixiLib/SignInFormScan.h"

#include <algorithm>
#include <optional>

namespace {

constexpr std::string_view kFormTag = "<form";
constexpr std::string_view kActionName = "action";
constexpr std::string_view kSignInPath = "/login.pl";

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// Where `lowerNeedle` (lower-case ASCII) next occurs in `text` from `from`, in any case.
std::size_t FindNoCase(std::string_view text, std::string_view lowerNeedle, std::size_t from) {
  const auto equal = [](char a, char b) { return AsciiLower(a) == b; };
  if (from > text.size()) return std::string_view::npos;
  const auto found = std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), lowerNeedle.begin(),
                                 lowerNeedle.end(), equal);
  return found == text.end() ? std::string_view::npos : static_cast<std::size_t>(found - text.begin());
}

// The value of attribute `lowerName` in the inside of a start tag (what
// follows the tag name up to ">"): quoted with " or ', or unquoted.
std::optional<std::string_view> AttributeValue(std::string_view tag, std::string_view lowerName) {
  for (std::size_t at = FindNoCase(tag, lowerName, 0); at != std::string_view::npos;
       at = FindNoCase(tag, lowerName, at + 1)) {
    if (at == 0 || !IsSpace(tag[at - 1])) continue;  // part of another name, e.g. "data-action"
    std::size_t pos = at + lowerName.size();
    while (pos < tag.size() && IsSpace(tag[pos])) ++pos;
    if (pos >= tag.size() || tag[pos] != '=') continue;
    ++pos;
    while (pos < tag.size() && IsSpace(tag[pos])) ++pos;
    if (pos >= tag.size()) return std::string_view();
    if (tag[pos] == '"' || tag[pos] == '\'') {
      const std::size_t end = tag.find(tag[pos], pos + 1);
      return tag.substr(pos + 1, (end == std::string_view::npos ? tag.size() : end) - pos - 1);
    }
    std::size_t end = pos;
    while (end < tag.size() && !IsSpace(tag[end])) ++end;
    return tag.substr(pos, end - pos);
  }
  return std::nullopt;
}

// The path of a URL as a form action writes it: without scheme and host,
// query and fragment.
std::string_view UrlPath(std::string_view url) {
  url = url.substr(0, std::min(url.find('?'), url.find('#')));
  std::size_t hostStart = std::string_view::npos;
  if (const std::size_t scheme = url.find("://"); scheme != std::string_view::npos) {
    hostStart = scheme + 3;
  } else if (url.starts_with("//")) {
    hostStart = 2;
  }
  if (hostStart == std::string_view::npos) return url;
  const std::size_t slash = url.find('/', hostStart);
  return slash == std::string_view::npos ? std::string_view() : url.substr(slash);
}

bool IsSignInAction(std::string_view action) {
  const std::string_view path = UrlPath(action);
  return path == kSignInPath || path == kSignInPath.substr(1);
}

}  // namespace

bool HoldsSignInForm(std::string_view page) {
  for (std::size_t open = FindNoCase(page, kFormTag, 0); open != std::string_view::npos;
       open = FindNoCase(page, kFormTag, open + 1)) {
    const std::size_t nameEnd = open + kFormTag.size();
    if (nameEnd >= page.size()) break;
    if (!IsSpace(page[nameEnd])) continue;  // "<formx", or "<form>" without an action
    const std::size_t close = page.find('>', nameEnd);
    const std::string_view tag = page.substr(nameEnd, close == std::string_view::npos ? page.npos : close - nameEnd);
    const std::optional<std::string_view> action = AttributeValue(tag, kActionName);
    if (action && IsSignInAction(*action)) return true;
  }
  return false;
}
