#pragma once
// The settings file's switch for keeping pages, read alike by the window
// and the command line:
//   [Archive]
//   KeepPages=0
// turns keeping off. Missing, empty or any other value keeps pages; "0",
// "false", "no" and "off" (in any case, blanks around ignored) turn it off.
#include <string>

class CIniFile;

namespace settings {

inline constexpr const char* kArchiveSection = "Archive";
inline constexpr const char* kKeepPagesKey = "KeepPages";

bool KeepPages(const CIniFile& ini);
// The rule above for one value as written in the file.
bool KeepPagesValue(const std::string& value);

}  // namespace settings
