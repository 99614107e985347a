/*
 * Reads a version block from a named section of a 64-bit little-endian ELF file and answers
 * queries on it through GetFileVersionInfoSizeW, GetFileVersionInfoW and VerQueryValueW. Both
 * GetFileVersionInfo calls reread the file: they find the section through the section headers,
 * load at most 1 MiB, and check the block's magic and size. VerQueryValueW walks the copied
 * block's records, each made of a header, a UTF-16 name and a value, with the next record starting
 * at a 4-byte boundary. It returns the first record whose name matches the query, ignoring ASCII
 * case. Callers size a buffer with the first call, fill it with the second, then query it.
 */
#include "platform/FileVersionInfo.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/TextConvert.h"
#include "platform/VersionBlock.h"

namespace platform {
namespace {

// Where the version section lies in the file.
struct SectionSpan {
  std::uint64_t offset;
  std::uint64_t size;
};

// Reads sizeof(T) bytes at `offset` into `out` as they lie. Returns false on a short read or a
// failed seek.
template <typename T>
bool ReadAt(std::ifstream& file, std::uint64_t offset, T& out) {
  file.seekg(static_cast<std::streamoff>(offset));
  file.read(reinterpret_cast<char*>(&out), sizeof(T));
  return static_cast<bool>(file);
}

// The UTF-16 name is converted through wide text into the narrow form that ifstream opens.
std::string NativePath(std::u16string_view fileName) {
  return WideToNarrow(Utf16ToWide(fileName));
}

// Looks the version section up in a 64-bit little-endian ELF file. Every
// offset comes from the file, so each one is checked against its size.
std::optional<SectionSpan> FindVersionSection(std::ifstream& file) {
  // The file size bounds every offset read below.
  file.seekg(0, std::ios::end);
  const auto fileSize = static_cast<std::uint64_t>(file.tellg());
  Elf64_Ehdr header{};
  if (!ReadAt(file, 0, header)) return std::nullopt;
  // Only ELF64 little-endian files whose section header entries have the standard size go on.
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_ident[EI_DATA] != ELFDATA2LSB || header.e_shentsize != sizeof(Elf64_Shdr))
    return std::nullopt;

  auto sectionHeader = [&](std::uint64_t index) -> std::optional<Elf64_Shdr> {
    Elf64_Shdr section{};
    // The `at < e_shoff` test catches a sum that wrapped past 2^64.
    const std::uint64_t at = header.e_shoff + index * sizeof(Elf64_Shdr);
    if (at < header.e_shoff || at + sizeof(Elf64_Shdr) > fileSize || !ReadAt(file, at, section))
      return std::nullopt;
    return section;
  };

  const auto first = sectionHeader(0);
  if (!first) return std::nullopt;
  // When there are too many sections for e_shnum, ELF stores 0 there and keeps the real count in
  // section 0's sh_size.
  const std::uint64_t count = header.e_shnum != 0 ? header.e_shnum : first->sh_size;
  // In the same way, SHN_XINDEX sends the name table's index to section 0's sh_link.
  const std::uint64_t namesIndex = header.e_shstrndx != SHN_XINDEX ? header.e_shstrndx : first->sh_link;
  const auto names = sectionHeader(namesIndex);
  // Comparing the size with fileSize minus the offset avoids overflowing the sum of offset and
  // size.
  if (!names || names->sh_offset > fileSize || names->sh_size > fileSize - names->sh_offset)
    return std::nullopt;

  std::string nameTable(names->sh_size, '\0');
  file.seekg(static_cast<std::streamoff>(names->sh_offset));
  if (!file.read(nameTable.data(), static_cast<std::streamsize>(nameTable.size()))) return std::nullopt;

  // Section 0 is the reserved null section, so the search starts at 1, and the first section with
  // the wanted name wins.
  for (std::uint64_t i = 1; i < count; ++i) {
    const auto section = sectionHeader(i);
    if (!section) return std::nullopt;
    // SHT_NOBITS sections occupy no bytes in the file.
    if (section->sh_name >= nameTable.size() || section->sh_type == SHT_NOBITS) continue;
    // c_str() ends in a null even when the table's last name lacks one, so strcmp stays inside the
    // buffer.
    if (std::strcmp(nameTable.c_str() + section->sh_name, VERSION_SECTION_NAME) != 0) continue;
    if (section->sh_offset > fileSize || section->sh_size > fileSize - section->sh_offset) return std::nullopt;
    return SectionSpan{section->sh_offset, section->sh_size};
  }
  return std::nullopt;
}

// Decoding byte by byte makes the result independent of the host's byte order and of alignment.
std::uint32_t LoadU32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t LoadU16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// The block's own size from its header, or 0 when the header is not valid.
std::uint32_t BlockSize(const unsigned char* block, std::uint64_t available) {
  // Returns 0 when the header claims more bytes than the section holds, or fewer than the header
  // itself.
  if (available < VERSION_BLOCK_HEADER_SIZE) return 0;
  if (std::memcmp(block, VERSION_BLOCK_MAGIC.data(), VERSION_BLOCK_MAGIC.size()) != 0) return 0;
  const std::uint32_t size = LoadU32(block + 8);
  return size >= VERSION_BLOCK_HEADER_SIZE && size <= available ? size : 0;
}

// Opens and scans the file on every call; nothing is cached between the size query and the copy.
std::optional<std::vector<unsigned char>> ReadSection(std::u16string_view fileName) {
  std::ifstream file(NativePath(fileName), std::ios::binary);
  if (!file) return std::nullopt;
  const auto span = FindVersionSection(file);
  // Sections over 1 MiB are refused before any allocation.
  if (!span || span->size > (1u << 20)) return std::nullopt;
  std::vector<unsigned char> bytes(span->size);
  file.seekg(static_cast<std::streamoff>(span->offset));
  if (!file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
    return std::nullopt;
  return bytes;
}

// Only ASCII A to Z fold; every other UTF-16 unit compares exactly.
char16_t FoldCase(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

// The name units come from the block and may be unaligned, so each one is loaded byte by byte.
bool NameEquals(const unsigned char* units, std::size_t count, std::u16string_view name) {
  if (count != name.size()) return false;
  for (std::size_t i = 0; i < count; ++i)
    if (FoldCase(LoadU16(units + 2 * i)) != FoldCase(name[i])) return false;
  return true;
}

}  // namespace

// Returns the block's own size, which can be smaller than the section.
std::uint32_t GetFileVersionInfoSizeW(std::u16string_view fileName) {
  const auto bytes = ReadSection(fileName);
  return bytes ? BlockSize(bytes->data(), bytes->size()) : 0;
}

// Copies only the block's own bytes, and fails rather than truncating when `length` is below that
// size.
bool GetFileVersionInfoW(std::u16string_view fileName, std::uint32_t /*handle*/, std::uint32_t length,
                         void* data) {
  const auto bytes = ReadSection(fileName);
  if (!bytes || data == nullptr) return false;
  const std::uint32_t size = BlockSize(bytes->data(), bytes->size());
  if (size == 0 || length < size) return false;
  std::memcpy(data, bytes->data(), size);
  return true;
}

// Works on the caller's copy, so it checks the magic again and takes the block's extent from the
// header. That size bounds every record read below.
bool VerQueryValueW(const void* block, std::u16string_view subBlock, const void** buffer,
                    std::uint32_t* length) {
  if (block == nullptr || buffer == nullptr || length == nullptr) return false;
  const auto* bytes = static_cast<const unsigned char*>(block);
  // The block was checked when it was read; its header gives its extent.
  if (std::memcmp(bytes, VERSION_BLOCK_MAGIC.data(), VERSION_BLOCK_MAGIC.size()) != 0) return false;
  const std::uint32_t size = LoadU32(bytes + 8);
  if (size < VERSION_BLOCK_HEADER_SIZE) return false;
  // A count larger than the records present ends in false, because each record's extent is checked
  // before its name is compared.
  const std::uint32_t count = LoadU32(bytes + 12);
  std::uint64_t at = VERSION_BLOCK_HEADER_SIZE;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (at + VERSION_RECORD_HEADER_SIZE > size) return false;
    const auto kind = static_cast<VersionValueKind>(LoadU16(bytes + at));
    const std::uint64_t nameUnits = LoadU16(bytes + at + 2);
    const std::uint64_t valueBytes = LoadU32(bytes + at + 4);
    const std::uint64_t nameAt = at + VERSION_RECORD_HEADER_SIZE;
    const std::uint64_t valueAt = nameAt + nameUnits * 2;
    // The offsets are 64-bit, so 32-bit lengths taken from the file cannot wrap.
    if (valueAt + valueBytes > size) return false;
    if (NameEquals(bytes + nameAt, nameUnits, subBlock)) {
      *buffer = bytes + valueAt;
      *length = static_cast<std::uint32_t>(kind == VersionValueKind::Text ? valueBytes / 2 : valueBytes);
      return true;
    }
    // The next record starts at the first multiple of 4 at or after the end of this value.
    at = AlignedTo4(valueAt + valueBytes);
  }
  return false;
}

}  // namespace platform
