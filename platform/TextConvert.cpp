/*
 * Converts text between wide text (one code point per wchar_t), UTF-16 and UTF-8. Each decoder
 * reads one code point and advances a position, so DecodeAll and AppendUtf16AsNarrow walk a whole
 * view by repeated calls. Each encoder appends one code point. Invalid input is never an error:
 * the decoders give U+FFFD, WideToUtf16 substitutes U+FFFD and AppendUtf8 writes '?'.
 */
#include "platform/TextConvert.h"

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsScalarValue(char32_t c) {
  return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

// Reads one code point from UTF-8 at text[pos]; advances pos past it.
char32_t DecodeUtf8(std::string_view text, size_t& pos) {
  const auto lead = static_cast<unsigned char>(text[pos++]);
  if (lead < 0x80) return lead;
  int extra = 0;
  char32_t c = 0;
  if ((lead & 0xE0) == 0xC0) { extra = 1; c = lead & 0x1F; }
  else if ((lead & 0xF0) == 0xE0) { extra = 2; c = lead & 0x0F; }
  else if ((lead & 0xF8) == 0xF0) { extra = 3; c = lead & 0x07; }
  else return kReplacement;
  for (int i = 0; i < extra; ++i) {
    if (pos >= text.size()) return kReplacement;
    const auto next = static_cast<unsigned char>(text[pos]);
    // A bad continuation byte is not consumed, so the next call starts decoding at it.
    if ((next & 0xC0) != 0x80) return kReplacement;
    // Each continuation byte adds six bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9, "é".
    c = (c << 6) | (next & 0x3F);
    ++pos;
  }
  static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
  // Rejects overlong forms, surrogates and values past U+10FFFF: C0 80 decodes to 0, below the
  // two-byte minimum 0x80, so it becomes U+FFFD.
  if (c < kMinimum[extra] || !IsScalarValue(c)) return kReplacement;
  return c;
}


// Reads one code point from UTF-16 at text[pos]; advances pos past it. An
// unpaired surrogate gives U+FFFD.
char32_t DecodeUtf16(std::u16string_view text, size_t& pos) {
  const char16_t unit = text[pos++];
  const bool lead = unit >= 0xD800 && unit <= 0xDBFF;
  if (lead && pos < text.size() && text[pos] >= 0xDC00 && text[pos] <= 0xDFFF) {
    // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
    return 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[pos++]) - 0xDC00);
  }
  return unit >= 0xD800 && unit <= 0xDFFF ? kReplacement : unit;
}

// Every character of `text`, read by `decode` (which moves `pos` past it).
template <typename View>
std::wstring DecodeAll(View text, char32_t (*decode)(View, size_t&)) {
  std::wstring out;
  // Reserves one wide character per input unit, the most the decoders can produce, since each call
  // consumes at least one unit.
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) out += static_cast<wchar_t>(decode(text, pos));
  return out;
}

}  // namespace

void AppendUtf8(std::string& out, char32_t c) {
  if (!IsScalarValue(c)) { out += '?'; return; }
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::u16string WideToUtf16(std::wstring_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (wchar_t w : text) {
    auto c = static_cast<char32_t>(w);
    if (!IsScalarValue(c)) c = kReplacement;
    if (c < 0x10000) {
      out += static_cast<char16_t>(c);
    } else {
      // Splits into a surrogate pair: U+1F600 minus 0x10000 is 0xF600, which gives D83D and DE00.
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
  }
  return out;
}

std::wstring Utf16ToWide(std::u16string_view text) { return DecodeAll(text, &DecodeUtf16); }

std::string WideToNarrow(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t w : text) AppendUtf8(out, static_cast<char32_t>(w));
  return out;
}

std::wstring NarrowToWide(std::string_view text) { return DecodeAll(text, &DecodeUtf8); }

void AppendUtf16AsNarrow(std::string& out, std::u16string_view text) {
  out.reserve(out.size() + text.size());
  size_t pos = 0;
  while (pos < text.size()) AppendUtf8(out, DecodeUtf16(text, pos));
}

}  // namespace platform
