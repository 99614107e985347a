#pragma once
// A message's 128-bit identifier, with the same fields as a GUID.
// In the archive it is stored as its 16-byte little-endian image; in the web
// site's links it is written as 32 lower-case hex digits.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

struct MessageId {
  std::uint32_t Data1 = 0;
  std::uint16_t Data2 = 0;
  std::uint16_t Data3 = 0;
  std::uint8_t Data4[8] = {};

  friend bool operator==(const MessageId&, const MessageId&) = default;
};

// The all-zero identifier: "no identifier". It never names a message.
inline constexpr MessageId GUID_NULL{};

inline constexpr std::int32_t RPC_S_OK = 0;
inline constexpr std::int32_t E_FAIL = static_cast<std::int32_t>(0x80004005u);

// The size of the archive image: a stored value of any other size is no id.
inline constexpr std::size_t kMessageIdImageSize = 16;
using MessageIdImage = std::array<std::uint8_t, kMessageIdImageSize>;

// The 16-byte archive image: Data1, Data2, Data3 low byte first, then Data4.
MessageIdImage ToImage(const MessageId& id);
// Reads the image written by ToImage from 16 bytes at `bytes`.
MessageId FromImage(const void* bytes);

// Replaces `out` with the 32 lower-case hex digits of `id`; returns RPC_S_OK.
std::int32_t MessageIdToString(const MessageId& id, std::string& out);
// Scans the first 32 hex digits of `text` (other characters are skipped).
// Returns RPC_S_OK, or E_FAIL when fewer than 32 digits were found or they
// give the null identifier (then `out` is GUID_NULL).
std::int32_t MessageIdFromString(const std::string& text, MessageId& out);
