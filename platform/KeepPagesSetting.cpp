/*
 * Decides whether pages are kept: KeepPages reads the [Archive] value (empty when it is absent),
 * and KeepPagesValue judges it.
 */
#include "platform/KeepPagesSetting.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "platform/CIniFile.h"

namespace settings {

bool KeepPages(const CIniFile& ini) { return KeepPagesValue(ini.ReadString(kArchiveSection, kKeepPagesKey, "")); }

bool KeepPagesValue(const std::string& value) {
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  const auto first = std::find_if_not(value.begin(), value.end(), blank);
  const auto last = std::find_if_not(value.rbegin(), value.rend(), blank).base();
  std::string word;
  for (auto it = first; it < last; ++it) word += static_cast<char>(std::tolower(static_cast<unsigned char>(*it)));
  static constexpr std::array<std::string_view, 4> kOff = {"0", "false", "no", "off"};
  // Example: " Off " trims and lowers to "off", which is listed, so the result is false; an empty
  // or all-blank value gives an empty word, which is not listed, so the result is true.
  return std::find(kOff.begin(), kOff.end(), word) == kOff.end();
}

}  // namespace settings
