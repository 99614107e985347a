/*
 * Resolves /proc/self/exe to the program's file, or returns the link itself when unreadable.
 */
#include "platform/ProgramFile.h"

#include <system_error>

namespace platform {

std::filesystem::path ProgramFile() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path("/proc/self/exe") : path;
}

}  // namespace platform
