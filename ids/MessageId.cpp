/*
 * Converts message ids between their fields, a 16-byte image and 32-digit hex text. The image
 * stores Data1, Data2 and Data3 little-endian, followed by the eight Data4 bytes in order, and
 * FromImage reads the same layout back. The text writes each field most significant digit first.
 * Parsing takes the first 32 hex digits in either case and skips every other character.
 */
#include "ids/MessageId.h"

namespace {

void PutLittleEndian(std::uint8_t* out, std::uint32_t value, int bytes) {
  // The lowest byte comes first: 0x12345678 over 4 bytes gives 78 56 34 12.
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t GetLittleEndian(const std::uint8_t* in, int bytes) {
  std::uint32_t value = 0;
  // Bytes are read from the last one down, so the first byte lands lowest, which undoes
  // PutLittleEndian.
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | in[i];
  return value;
}

// The value of a hex digit, or -1 for any other character.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

MessageIdImage ToImage(const MessageId& id) {
  MessageIdImage image{};
  PutLittleEndian(&image[0], id.Data1, 4);
  PutLittleEndian(&image[4], id.Data2, 2);
  PutLittleEndian(&image[6], id.Data3, 2);
  for (int i = 0; i < 8; ++i) image[8 + i] = id.Data4[i];
  return image;
}

MessageId FromImage(const void* bytes) {
  const auto* in = static_cast<const std::uint8_t*>(bytes);
  MessageId id;
  id.Data1 = GetLittleEndian(in, 4);
  id.Data2 = static_cast<std::uint16_t>(GetLittleEndian(in + 4, 2));
  id.Data3 = static_cast<std::uint16_t>(GetLittleEndian(in + 6, 2));
  for (int i = 0; i < 8; ++i) id.Data4[i] = in[8 + i];
  return id;
}

// Written digit by digit rather than with printf: the exports write one id
// for every message.
std::int32_t MessageIdToString(const MessageId& id, std::string& out) {
  static constexpr char kDigits[] = "0123456789abcdef";
  char text[32];
  char* p = text;
  const auto put = [&p](unsigned value, int digits) {
    // Nibbles are written most significant first: Data2 0x0a1b over 4 digits gives "0a1b".
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) *p++ = kDigits[(value >> shift) & 0xF];
  };
  put(id.Data1, 8);
  put(id.Data2, 4);
  put(id.Data3, 4);
  for (const auto byte : id.Data4) put(byte, 2);
  out.assign(text, sizeof text);
  return RPC_S_OK;
}

std::int32_t MessageIdFromString(const std::string& text, MessageId& out) {
  // Starting from the null id means text with fewer than 32 hex digits returns the null id and
  // E_FAIL.
  out = GUID_NULL;
  // Four 8-digit words from the first 32 hex digits; anything else between
  // them (dashes, braces, spaces, other letters) is passed over.
  std::uint32_t words[4] = {};
  int word = 0;
  int digitsInWord = 0;
  for (char c : text) {
    const int digit = HexValue(c);
    if (digit < 0) continue;
    words[word] = (words[word] << 4) | static_cast<std::uint32_t>(digit);
    if (++digitsInWord == 8) {
      digitsInWord = 0;
      // Hex digits past the 32nd are ignored.
      if (++word == 4) break;
    }
  }
  if (word == 4) {
    out.Data1 = words[0];
    // The second word splits into Data2 (its high 16 bits) and Data3 (its low 16 bits): 0x0a1b2c3d
    // gives 0x0a1b and 0x2c3d.
    out.Data2 = static_cast<std::uint16_t>(words[1] >> 16);
    out.Data3 = static_cast<std::uint16_t>(words[1] & 0xFFFF);
    for (int i = 0; i < 4; ++i) {
      // Words three and four give Data4's bytes highest first, in the same order MessageIdToString
      // writes them.
      out.Data4[i] = static_cast<std::uint8_t>(words[2] >> (24 - 8 * i));
      out.Data4[4 + i] = static_cast<std::uint8_t>(words[3] >> (24 - 8 * i));
    }
  }
  return out == GUID_NULL ? E_FAIL : RPC_S_OK;
}
