#pragma once
// The running program's own file.
#include <filesystem>

namespace platform {

// /proc/self/exe resolved (the link itself when it cannot be read).
std::filesystem::path ProgramFile();

}  // namespace platform
