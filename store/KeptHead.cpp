/*
 * Rewrites an HTTP head for keeping beside a de-chunked body. Lines splits the head into non-empty
 * lines, and FieldName and EqualsNoCase classify each one by its field name. KeptHead then copies
 * the lines with CR LF endings, leaving out credential fields and, when a Transfer-Encoding field
 * is present, every Transfer-Encoding and Content-Length field. In that case it writes one
 * Content-Length line where the first Transfer-Encoding line stood.
 */
#include "store/KeptHead.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    // ASCII-only lowering, so the field names match in any case while bytes above 0x7F compare
    // exactly.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The lines of `head` that are not blank, without their line ends (LF or
// CR LF).
std::vector<std::string_view> Lines(std::string_view head) {
  std::vector<std::string_view> lines;
  while (!head.empty()) {
    const std::size_t end = head.find('\n');
    std::string_view line = head.substr(0, end);
    // A last line without LF takes the rest of the head, which ends the loop.
    head.remove_prefix(end == std::string_view::npos ? head.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Empty lines, including a lone CR, are skipped, so every kept line has a front() to inspect.
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// The field name of a header line ("" when the line has no colon).
std::string_view FieldName(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return {};
  std::string_view name = line.substr(0, colon);
  while (!name.empty() && IsBlank(name.back())) name.remove_suffix(1);
  return name;
}

bool IsCredential(std::string_view name) {
  static constexpr std::array<std::string_view, 5> kNames = {"Cookie", "Set-Cookie", "Set-Cookie2", "Authorization",
                                                              "Proxy-Authorization"};
  return std::ranges::any_of(kNames, [name](std::string_view known) { return EqualsNoCase(name, known); });
}

}  // namespace

std::string KeptHead(std::string_view head, std::size_t bodySize) {
  const std::vector<std::string_view> lines = Lines(head);
  // The search starts at index 1 so the status line is never read as a field; min keeps begin() +
  // 1 inside an empty vector.
  const bool dechunked = std::ranges::any_of(
      lines.begin() + std::min<std::size_t>(1, lines.size()), lines.end(),
      [](std::string_view line) { return EqualsNoCase(FieldName(line), "Transfer-Encoding"); });
  std::string kept;
  kept.reserve(head.size() + 2);
  bool lengthWritten = false;
  bool dropping = false;  // a dropped field's continuation lines go with it
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    // A blank-led line after the first is a folded continuation: it follows the fate of the field
    // above it.
    if (i > 0 && IsBlank(line.front())) {
      if (!dropping) kept.append(line).append("\r\n");
      continue;
    }
    // The status line gets an empty name, which matches no known field, so it is always kept.
    const std::string_view name = i == 0 ? std::string_view() : FieldName(line);
    const bool isEncoding = EqualsNoCase(name, "Transfer-Encoding");
    const bool isLength = EqualsNoCase(name, "Content-Length");
    // Set again at each field line, so only the continuations of a dropped field are lost.
    dropping = IsCredential(name) || (dechunked && (isEncoding || isLength));
    // Only the first Transfer-Encoding line writes the length: "Transfer-Encoding: chunked" with
    // bodySize 42 gives "Content-Length: 42", and a later Transfer-Encoding line is just dropped.
    if (dechunked && isEncoding && !lengthWritten) {
      kept += "Content-Length: " + std::to_string(bodySize) + "\r\n";
      lengthWritten = true;
    }
    if (dropping) continue;
    kept.append(line).append("\r\n");
  }
  return kept;
}
