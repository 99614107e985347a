#pragma once
// A WARC record read back from the page file, and the checks made on it.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct WarcRecord {
  // WARC header fields in file order (values without the blanks around them).
  std::vector<std::pair<std::string, std::string>> headers;
  // The content block (Content-Length bytes).
  std::string block;

  // The first field of that name (any case); nullptr when absent.
  const std::string* Header(std::string_view name) const;
};

// A response record's block split after its first CR LF CR LF: the head
// keeps its lines' CR LF but not the blank line, the payload is the rest.
// A block without a blank line is all head.
struct HttpMessageParts {
  std::string_view head;
  std::string_view payload;
};
HttpMessageParts SplitHttpMessage(std::string_view block);

// Whether the record's WARC-Payload-Digest (the SHA-1 of the payload of its
// HTTP response) holds. False when absent or of another algorithm.
bool PayloadDigestMatches(const WarcRecord& record);

// Whether the record's WARC-Block-Digest (the SHA-1 of its whole block)
// holds. False when absent or of another algorithm.
bool BlockDigestMatches(const WarcRecord& record);
