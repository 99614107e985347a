#pragma once
// UTF-16 straight to narrow text (UTF-8, the system code page here), without
// the detour through wide text: the listings convert three columns of every
// row, so this is on their hot path.
#include <string>
#include <string_view>

namespace sqlite3plus {

// Appends the narrow form of `text` to `out`. An unpaired surrogate becomes
// U+FFFD, as the program's other conversions do.
void AppendNarrow(std::string& out, std::u16string_view text);

inline std::string ToNarrow(std::u16string_view text) {
  std::string out;
  AppendNarrow(out, text);
  return out;
}

}  // namespace sqlite3plus
