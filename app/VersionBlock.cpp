// The program's version block, placed in its own ELF section of the program
// file. The About box reads it back from the file on disk.
// PAVOKE_FILE_VERSION and PAVOKE_VERSION_* come from the project's version in
// the top-level CMakeLists.txt.
#include <array>
#include <cstdint>

#include "platform/VersionBlock.h"

namespace {

using platform::VersionValue;
using platform::VersionValueKind;

// A binary value's 16-bit words, low word of each 32-bit field first.
constexpr char16_t Low(std::uint32_t value) { return static_cast<char16_t>(value & 0xFFFF); }
constexpr char16_t High(std::uint32_t value) { return static_cast<char16_t>(value >> 16); }

constexpr std::uint32_t FILE_VERSION_MS = (PAVOKE_VERSION_MAJOR << 16) | PAVOKE_VERSION_MINOR;
constexpr std::uint32_t FILE_VERSION_LS = (PAVOKE_VERSION_PATCH << 16) | PAVOKE_VERSION_TWEAK;
constexpr std::uint32_t PRODUCT_VERSION_MS = (1u << 16) | 0u;
constexpr std::uint32_t PRODUCT_VERSION_LS = 0;

// The fixed part: signature, structure version, file and product version,
// flag mask, flags, OS, file type (application), subtype, date.
constexpr char16_t FIXED_INFO[] = {
    Low(0xFEEF04BDu),       High(0xFEEF04BDu),       Low(0x00010000u),       High(0x00010000u),
    Low(FILE_VERSION_MS),   High(FILE_VERSION_MS),   Low(FILE_VERSION_LS),   High(FILE_VERSION_LS),
    Low(PRODUCT_VERSION_MS), High(PRODUCT_VERSION_MS), Low(PRODUCT_VERSION_LS), High(PRODUCT_VERSION_LS),
    0x3F, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};

// Japanese (0x0411), code page 932 (0x03A4).
constexpr char16_t TRANSLATION[] = {0x0411, 0x03A4};

constexpr std::array VERSION_VALUES{
    VersionValue{u"\\", VersionValueKind::Binary, {FIXED_INFO, std::size(FIXED_INFO)}},
    VersionValue{u"\\VarFileInfo\\Translation", VersionValueKind::Binary, {TRANSLATION, std::size(TRANSLATION)}},
    VersionValue{u"\\StringFileInfo\\041103A4\\CompanyName", VersionValueKind::Text, u"Pavoke"},
    VersionValue{u"\\StringFileInfo\\041103A4\\FileDescription", VersionValueKind::Text,
                 u"mixi メッセージの保管庫"},
    VersionValue{u"\\StringFileInfo\\041103A4\\FileVersion", VersionValueKind::Text, u"" PAVOKE_FILE_VERSION},
    VersionValue{u"\\StringFileInfo\\041103A4\\InternalName", VersionValueKind::Text, u"pavoke"},
    VersionValue{u"\\StringFileInfo\\041103A4\\LegalCopyright", VersionValueKind::Text,
                 u"Copyright (C) Pavoke developers"},
    VersionValue{u"\\StringFileInfo\\041103A4\\OriginalFilename", VersionValueKind::Text, u"pavoke"},
    VersionValue{u"\\StringFileInfo\\041103A4\\ProductName", VersionValueKind::Text, u"Pavoke"},
    VersionValue{u"\\StringFileInfo\\041103A4\\ProductVersion", VersionValueKind::Text, u"1.0.0.0"},
};

constexpr std::size_t VERSION_BLOCK_SIZE = platform::VersionBlockSize(VERSION_VALUES);

}  // namespace

// "used" and "retain" keep the otherwise unreferenced block in the program file.
[[gnu::used, gnu::retain, gnu::section(PAVOKE_VERSION_SECTION)]]
const std::array<unsigned char, VERSION_BLOCK_SIZE> PAVOKE_VERSION_BLOCK =
    platform::EncodeVersionBlock<VERSION_BLOCK_SIZE>(VERSION_VALUES);
