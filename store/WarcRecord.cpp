/*
 * Finds WARC header fields regardless of ASCII case and checks a record's block and payload
 * digests. It recomputes the SHA-1 and compares the base32 text without regard to case. The
 * payload is the part of the block after the HTTP head's first blank line.
 */
#include "store/WarcRecord.h"

#include <algorithm>

#include "store/WarcDigest.h"

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return Lower(x) == Lower(y); });
}

// Base32 is read in either case, and so is the algorithm's label.
bool DigestHolds(const std::string* declared, std::string_view bytes) {
  return declared != nullptr && EqualsNoCase(*declared, Sha1Digest(bytes));
}

}  // namespace

const std::string* WarcRecord::Header(std::string_view name) const {
  const auto found =
      std::ranges::find_if(headers, [name](const auto& field) { return EqualsNoCase(field.first, name); });
  return found == headers.end() ? nullptr : &found->second;
}

HttpMessageParts SplitHttpMessage(std::string_view block) {
  const std::size_t blank = block.find("\r\n\r\n");
  if (blank == std::string_view::npos) return {block, {}};
  // The head keeps the CR LF that ends its last line: for "A\r\n\r\nB", blank is 1, so the head is
  // "A\r\n" and the payload is "B".
  return {block.substr(0, blank + 2), block.substr(blank + 4)};
}

bool PayloadDigestMatches(const WarcRecord& record) {
  return DigestHolds(record.Header("WARC-Payload-Digest"), SplitHttpMessage(record.block).payload);
}

bool BlockDigestMatches(const WarcRecord& record) {
  return DigestHolds(record.Header("WARC-Block-Digest"), record.block);
}
