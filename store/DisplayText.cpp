#include "store/DisplayText.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/TextConvert.h"
#include "store/NamedCharacterReferences.h"

namespace {

enum class Kind { Label, Body };

// The longest name of the table ("thetasym"): a longer run of letters cannot
// be a name.
constexpr std::size_t kMaxNameLength = 8;
// "&#0000000065;" still reads as "A"; a longer number is no character.
constexpr std::size_t kMaxDigits = 10;

bool IsAsciiAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

int DigitValue(char c, int base) {
  if (c >= '0' && c <= '9') return c - '0';
  if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A decoded reference: its character and the length of its text.
struct Reference {
  char32_t character;
  std::size_t length;
};

// "&#...;" at the start of `text`.
std::optional<Reference> NumericReference(std::string_view text) {
  std::size_t at = 2;
  int base = 10;
  if (at < text.size() && (text[at] == 'x' || text[at] == 'X')) {
    base = 16;
    ++at;
  }
  const std::size_t first = at;
  std::uint64_t value = 0;
  for (; at < text.size(); ++at) {
    const int digit = DigitValue(text[at], base);
    if (digit < 0) break;
    if (at - first == kMaxDigits) return std::nullopt;
    value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
  }
  if (at == first || at == text.size() || text[at] != ';') return std::nullopt;
  if (value == 0 || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return std::nullopt;
  return Reference{static_cast<char32_t>(value), at + 1};
}

// The references a body's cleanup already replaced: what is left of them is
// text.
bool CleanedFromBodies(std::string_view name) {
  return name == "amp" || name == "lt" || name == "gt" || name == "nbsp";
}

// "&name;" at the start of `text`.
std::optional<Reference> NamedReference(std::string_view text, Kind kind) {
  std::size_t end = 1;
  while (end < text.size() && end <= kMaxNameLength && IsAsciiAlnum(text[end])) ++end;
  if (end == text.size() || text[end] != ';') return std::nullopt;
  const std::string_view name = text.substr(1, end - 1);
  if (kind == Kind::Body && CleanedFromBodies(name)) return std::nullopt;
  const char32_t character = FindNamedCharacterReference(name);
  if (character == 0) return std::nullopt;
  return Reference{character, end + 1};
}

// The reference `text` starts with (at its '&'), if it is one to decode.
std::optional<Reference> ReferenceAt(std::string_view text, Kind kind) {
  if (text.size() > 1 && text[1] == '#') return NumericReference(text);
  return NamedReference(text, kind);
}

// Where the next '&' and, in a body, the next CR lie. Each is searched for
// on its own (std::string_view::find is a memchr, far quicker than a scan
// for either of two characters) and again only once the text before it has
// been copied: a text without either is copied in one step.
class SpecialCharacters {
 public:
  SpecialCharacters(std::string_view text, Kind kind)
      : m_text(text), m_amp(text.find('&')), m_cr(kind == Kind::Body ? text.find('\r') : std::string_view::npos) {}

  // The first at or after `from` (which never goes back), or npos.
  std::size_t Next(std::size_t from) {
    if (m_amp < from) m_amp = m_text.find('&', from);
    if (m_cr < from) m_cr = m_text.find('\r', from);
    return std::min(m_amp, m_cr);
  }

 private:
  std::string_view m_text;
  std::size_t m_amp;
  std::size_t m_cr;
};

// Copies `stored` into `out`, handling each '&' (a reference, when it starts
// one to decode) and each CR (a line break when a LF follows, else nothing).
void Assign(std::string& out, std::string_view stored, Kind kind) {
  out.clear();
  SpecialCharacters special(stored, kind);
  std::size_t start = 0;
  for (std::size_t at = special.Next(start); at != std::string_view::npos; at = special.Next(start)) {
    out.append(stored, start, at - start);
    if (stored[at] == '\r') {
      const bool crLf = at + 1 < stored.size() && stored[at + 1] == '\n';
      if (crLf) out += '\n';
      start = at + (crLf ? 2 : 1);
    } else if (const std::optional<Reference> reference = ReferenceAt(stored.substr(at), kind)) {
      platform::AppendUtf8(out, reference->character);
      start = at + reference->length;
    } else {
      out += '&';
      start = at + 1;
    }
  }
  out.append(stored, start);
}

}  // namespace

std::string DisplayLabel(std::string_view stored) {
  std::string out;
  AssignDisplayLabel(out, stored);
  return out;
}

void AssignDisplayLabel(std::string& out, std::string_view stored) { Assign(out, stored, Kind::Label); }

std::string DisplayBody(std::string_view stored) {
  std::string out;
  AssignDisplayBody(out, stored);
  return out;
}

void AssignDisplayBody(std::string& out, std::string_view stored) { Assign(out, stored, Kind::Body); }
