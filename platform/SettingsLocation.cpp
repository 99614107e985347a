/*
 * Picks the settings file path. DefaultSettingsPath passes the program path and the environment to
 * ChooseSettingsPath, which prefers the .ini beside the program and otherwise uses PerUser's file
 * under the XDG or home configuration folder. Only ChooseSettingsPath touches the file system,
 * through exists and access.
 */
#include "platform/SettingsLocation.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "platform/ProgramFile.h"

namespace settings {

std::filesystem::path BesideProgram(const std::filesystem::path& program) {
  // Example: /usr/bin/pavoke becomes /usr/bin/pavoke.ini.
  return std::filesystem::path(program).replace_extension(".ini");
}

std::filesystem::path PerUser(const char* xdgConfigHome, const char* home) {
  std::filesystem::path base;
  if (xdgConfigHome != nullptr && std::filesystem::path(xdgConfigHome).is_absolute()) {
    base = xdgConfigHome;
  } else {
    std::filesystem::path homeFolder = home != nullptr && *home != '\0' ? home : "";
    if (homeFolder.empty()) {
      // With neither HOME nor a password entry, the folder stays empty, so the result is the
      // relative path .config/pavoke/pavoke.ini.
      if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr) homeFolder = entry->pw_dir;
    }
    base = homeFolder / ".config";
  }
  return base / "pavoke" / "pavoke.ini";
}

std::filesystem::path ChooseSettingsPath(const std::filesystem::path& program, const char* xdgConfigHome,
                                         const char* home) {
  const auto beside = BesideProgram(program);
  std::error_code error;
  // A failed existence check yields false, so the path is then judged by whether its folder is
  // writable.
  if (std::filesystem::exists(beside, error)) {
    // A file this user cannot both read and write (a root-owned 0600 file
    // beside an installed program) would fail every read and save.
    if (::access(beside.c_str(), R_OK | W_OK) == 0) return beside;
    return PerUser(xdgConfigHome, home);
  }
  if (::access(beside.parent_path().c_str(), W_OK) == 0) return beside;
  return PerUser(xdgConfigHome, home);
}

std::filesystem::path DefaultSettingsPath() {
  return ChooseSettingsPath(platform::ProgramFile(), std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

}  // namespace settings
