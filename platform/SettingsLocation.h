#pragma once
// Where the settings file lives.
//  - Beside the program: the program file's path with the extension ".ini"
//    (build trees, a copy in the user's own folder). This holds when that
//    file exists and this user can read and write it, or when it does not
//    exist and the program's folder is writable.
//  - Otherwise (an installed program in a folder its user cannot write):
//    "pavoke.ini" in $XDG_CONFIG_HOME/pavoke/, by default ~/.config/pavoke/.
#include <filesystem>

namespace settings {

// The program's path with its extension replaced by (or extended with) ".ini".
std::filesystem::path BesideProgram(const std::filesystem::path& program);

// The per-user file; `xdgConfigHome` and `home` are the environment's values
// (null when unset). A relative XDG_CONFIG_HOME is ignored, as the base
// directory rules say.
std::filesystem::path PerUser(const char* xdgConfigHome, const char* home);

// Applies the rule above for `program`.
std::filesystem::path ChooseSettingsPath(const std::filesystem::path& program, const char* xdgConfigHome,
                                         const char* home);

// The settings file of this process.
std::filesystem::path DefaultSettingsPath();

}  // namespace settings
