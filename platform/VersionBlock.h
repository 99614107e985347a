#pragma once
// The program's version block: named values (texts and binary words) that the
// build places in an ELF section of the program file, read back with the
// functions of platform/FileVersionInfo.h.
//
// Layout, little-endian, every record starting on a 4-byte boundary:
//   "PVKVERS" 0x01 | u32 total size | u32 record count
//   record: u16 kind (0 binary, 1 text) | u16 name length (UTF-16 units)
//           | u32 value size in bytes | name (UTF-16, no terminator)
//           | value (text: UTF-16 with its terminating zero) | padding
// Everything here is constexpr so that the block is built by the compiler.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

// The ELF section that holds the block (the macro serves the section attribute
// of the block's definition, which takes a string literal only).
#define PAVOKE_VERSION_SECTION ".pavoke_version"
inline constexpr char VERSION_SECTION_NAME[] = PAVOKE_VERSION_SECTION;
inline constexpr std::array<unsigned char, 8> VERSION_BLOCK_MAGIC{'P', 'V', 'K', 'V', 'E', 'R', 'S', 1};
inline constexpr std::size_t VERSION_BLOCK_HEADER_SIZE = 16;
inline constexpr std::size_t VERSION_RECORD_HEADER_SIZE = 8;

enum class VersionValueKind : std::uint16_t { Binary = 0, Text = 1 };

// One value of the block. A binary value is given as 16-bit words in `data`.
struct VersionValue {
  std::u16string_view name;
  VersionValueKind kind;
  std::u16string_view data;

  constexpr std::size_t ValueBytes() const {
    return (data.size() + (kind == VersionValueKind::Text ? 1 : 0)) * 2;
  }
};

constexpr std::size_t AlignedTo4(std::size_t n) { return (n + 3) / 4 * 4; }

template <std::size_t N>
constexpr std::size_t VersionBlockSize(const std::array<VersionValue, N>& values) {
  std::size_t size = VERSION_BLOCK_HEADER_SIZE;
  for (const auto& value : values)
    size += AlignedTo4(VERSION_RECORD_HEADER_SIZE + value.name.size() * 2 + value.ValueBytes());
  return size;
}

namespace detail {

template <std::size_t Size>
struct BlockWriter {
  std::array<unsigned char, Size> bytes{};
  std::size_t at = 0;

  constexpr void Byte(std::uint32_t value) { bytes[at++] = static_cast<unsigned char>(value & 0xFF); }
  constexpr void U16(std::uint32_t value) { Byte(value); Byte(value >> 8); }
  constexpr void U32(std::uint32_t value) { U16(value & 0xFFFF); U16(value >> 16); }
  constexpr void Units(std::u16string_view text) {
    for (char16_t unit : text) U16(unit);
  }
  constexpr void Pad() {
    while (at % 4 != 0) Byte(0);
  }
};

}  // namespace detail

template <std::size_t Size, std::size_t N>
constexpr std::array<unsigned char, Size> EncodeVersionBlock(const std::array<VersionValue, N>& values) {
  detail::BlockWriter<Size> out;
  for (unsigned char c : VERSION_BLOCK_MAGIC) out.Byte(c);
  out.U32(static_cast<std::uint32_t>(Size));
  out.U32(static_cast<std::uint32_t>(N));
  for (const auto& value : values) {
    out.U16(static_cast<std::uint16_t>(value.kind));
    out.U16(static_cast<std::uint32_t>(value.name.size()));
    out.U32(static_cast<std::uint32_t>(value.ValueBytes()));
    out.Units(value.name);
    out.Units(value.data);
    if (value.kind == VersionValueKind::Text) out.U16(0);
    out.Pad();
  }
  return out.bytes;
}

}  // namespace platform
