/*
 * Builds the text of WARC/1.1 records: a warcinfo record that opens a page file, and one response
 * record per kept page. Record writes the version line, the given fields in order and a
 * Content-Length taken from the block. It then adds a blank line, the block and the two CR LF
 * pairs that end a record. Field values are kept on one line, and each record gets a fresh random
 * UUID id and a UTC date.
 */
#include "store/WarcRecordText.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

#include "store/KeptHead.h"
#include "store/KeptPage.h"
#include "store/WarcDigest.h"

#ifndef PAVOKE_FILE_VERSION
#define PAVOKE_FILE_VERSION "unknown"
#endif

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// A header value must stay on its line and a URI is ASCII without blanks:
// anything else is percent-encoded.
std::string UriText(const std::string& uri) {
  std::string text;
  text.reserve(uri.size());
  for (const char c : uri) {
    const auto byte = static_cast<unsigned char>(c);
    // Space, DEL, control bytes and every byte of 0x80 or above (so each byte of UTF-8) become
    // %XX; a space gives "%20".
    if (byte > 0x20 && byte < 0x7F) {
      text += c;
    } else {
      // Four bytes hold the "%", two hex digits and the terminating NUL.
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
      text += escaped;
    }
  }
  return text;
}

// Any text may stand in a field value, but on its one line.
std::string FieldText(const std::string& text) {
  std::string line = text;
  for (char& c : line) {
    // Unlike UriText, this keeps bytes of 0x80 and above, so UTF-8 text passes through unchanged.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return line;
}

std::string Record(const Fields& fields, const std::string& block) {
  std::string record = "WARC/1.1\r\n";
  for (const auto& [name, value] : fields) record += name + ": " + value + "\r\n";
  record += "Content-Length: " + std::to_string(block.size()) + "\r\n\r\n";
  // Reserving room before the block is appended avoids regrowing for large bodies; the 4 is for
  // the closing CR LF CR LF.
  record.reserve(record.size() + block.size() + 4);
  record += block;
  record += "\r\n\r\n";
  return record;
}

}  // namespace

std::string NewRecordId() {
  // The system's random source (getrandom): OpenSSL's generator would keep
  // per-thread state that outlives the retrieval thread.
  thread_local std::random_device source;  // opening it is the costly part
  std::array<unsigned char, 16> uuid{};
  for (std::size_t i = 0; i < uuid.size(); i += 4) {
    const std::uint32_t word = source();
    // Each 32-bit draw fills four bytes, low byte first, so four draws fill all 16.
    for (std::size_t j = 0; j < 4; ++j) uuid[i + j] = static_cast<unsigned char>(word >> (8 * j));
  }
  uuid[6] = static_cast<unsigned char>((uuid[6] & 0x0F) | 0x40);  // version 4
  uuid[8] = static_cast<unsigned char>((uuid[8] & 0x3F) | 0x80);  // RFC 4122 variant
  std::string id = "<urn:uuid:";
  for (std::size_t i = 0; i < uuid.size(); ++i) {
    // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping of hex digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", uuid[i]);
    id += hex;
  }
  return id + ">";
}

std::string WarcDate(std::time_t when) {
  std::tm utc{};
  gmtime_r(&when, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::string WarcinfoRecord(const std::string& fileName, std::time_t when) {
  const std::string block = std::string("software: Pavoke ") + PAVOKE_FILE_VERSION +
                            "\r\nformat: WARC File Format 1.1\r\n";
  return Record({{"WARC-Type", "warcinfo"},
                 {"WARC-Date", WarcDate(when)},
                 {"WARC-Record-ID", NewRecordId()},
                 {"WARC-Filename", FieldText(fileName)},
                 {"Content-Type", "application/warc-fields"}},
                block);
}

std::string ResponseRecord(const KeptPage& page, std::time_t when) {
  // The kept head is made with the body's size, and the CR LF appended after it is the blank line
  // between head and body.
  std::string block = KeptHead(page.head, page.body.size());
  block.reserve(block.size() + 2 + page.body.size());
  block += "\r\n";
  block += page.body;
  Fields fields = {{"WARC-Type", "response"},
                   {"WARC-Record-ID", NewRecordId()},
                   {"WARC-Date", WarcDate(when)},
                   {"WARC-Target-URI", UriText(page.targetUri)},
                   {"WARC-Block-Digest", Sha1Digest(block)},
                   {"WARC-Payload-Digest", Sha1Digest(page.body)}};
  if (page.truncated) fields.emplace_back("WARC-Truncated", "length");
  fields.emplace_back("Content-Type", "application/http; msgtype=response");
  return Record(fields, block);
}
