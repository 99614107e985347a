/*
 * Encodes UTF-16 as UTF-8 in one pass into a buffer grown to its worst case, then shrunk to the
 * bytes written.
 */
#include "store/NarrowText.h"

namespace sqlite3plus {
namespace {

bool IsLeadSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsTrailSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

constexpr char32_t kReplacement = 0xFFFD;

}  // namespace

void AppendNarrow(std::string& out, std::u16string_view text) {
  // Worst case three bytes per unit (a surrogate pair gives four for two).
  const size_t start = out.size();
  // Three bytes per unit bounds every case: a pair gives four bytes for two units, and a lone
  // surrogate gives the three bytes of U+FFFD.
  out.resize(start + text.size() * 3);
  char* p = out.data() + start;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c < 0x80) {
      *p++ = static_cast<char>(c);
      continue;
    }
    // A lead surrogate pairs only when a trail unit follows inside the text; a lead at the end
    // stays unpaired.
    if (IsLeadSurrogate(text[i]) && i + 1 < text.size() && IsTrailSurrogate(text[i + 1])) {
      // For example D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
      ++i;
    } else if (IsLeadSurrogate(text[i]) || IsTrailSurrogate(text[i])) {
      c = kReplacement;
    }
    // Two bytes up to U+07FF, three up to U+FFFF, and four for paired code points.
    if (c < 0x800) {
      *p++ = static_cast<char>(0xC0 | (c >> 6));
      *p++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      *p++ = static_cast<char>(0xE0 | (c >> 12));
      *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *p++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      *p++ = static_cast<char>(0xF0 | (c >> 18));
      *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *p++ = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  // Drops the unused tail of the worst-case reservation.
  out.resize(static_cast<size_t>(p - out.data()));
}

}  // namespace sqlite3plus
