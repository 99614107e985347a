#pragma once
// Reading a program file's version block (see platform/VersionBlock.h), in the
// three steps the About box takes: the block's size, the block itself, then
// one value by its sub-block name such as
// "\StringFileInfo\041103A4\FileVersion". Names are compared without regard
// to the case of ASCII letters.
#include <cstdint>
#include <string_view>

namespace platform {

// The size of the version block in `fileName`, or 0 when the file cannot be
// read, is not an ELF file or holds no valid block.
std::uint32_t GetFileVersionInfoSizeW(std::u16string_view fileName);

// Copies the block into `data` (`length` bytes, at least the size above).
// `handle` is unused and should be 0. False when the block cannot be read.
bool GetFileVersionInfoW(std::u16string_view fileName, std::uint32_t handle, std::uint32_t length,
                         void* data);

// Finds `subBlock` in a block read by GetFileVersionInfoW. On success
// `*buffer` points into the block: to UTF-16 text with its terminating zero
// (`*length` = characters including it) or to binary words (`*length` =
// bytes). False when no value has that name or the block is damaged.
bool VerQueryValueW(const void* block, std::u16string_view subBlock, const void** buffer,
                    std::uint32_t* length);

}  // namespace platform
