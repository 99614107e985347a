#pragma once
// A 128-bit fingerprint of a text, for telling whether two texts differ
// without holding both: two 64-bit FNV-1a hashes of the characters' code
// points with different primes and bases. Not for anything an attacker
// chooses to collide; equal texts always give equal fingerprints.
#include <cstddef>
#include <cstdint>
#include <string_view>

struct TextHash {
  std::uint64_t first = 0;
  std::uint64_t second = 0;
  friend bool operator==(const TextHash&, const TextHash&) = default;
};

// Adds code points one at a time.
class TextHasher {
 public:
  void Add(std::uint32_t codePoint) {
    m_first = (m_first ^ codePoint) * 0x100000001b3ULL;
    m_second = (m_second ^ codePoint) * 0x9e3779b97f4a7c15ULL;
    m_second ^= m_second >> 29;
    ++m_count;
  }
  TextHash Result() const { return TextHash{m_first, m_second ^ m_count}; }

 private:
  std::uint64_t m_first = 0xcbf29ce484222325ULL;
  std::uint64_t m_second = 0x84222325cbf29ce4ULL;
  std::uint64_t m_count = 0;
};

inline TextHash HashText(std::wstring_view text) {
  TextHasher hasher;
  for (const wchar_t c : text) hasher.Add(static_cast<std::uint32_t>(c));
  return hasher.Result();
}

// The same fingerprint for the same text in UTF-16 (as SQLite holds the
// archive's texts); a lone surrogate counts as a code point of its own.
inline TextHash HashUtf16Text(std::u16string_view text) {
  TextHasher hasher;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    const bool pair = unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                      text[i + 1] <= 0xDFFF;
    if (pair) {
      hasher.Add(0x10000u + ((static_cast<std::uint32_t>(unit) - 0xD800u) << 10) + (text[i + 1] - 0xDC00u));
      ++i;
    } else {
      hasher.Add(unit);
    }
  }
  return hasher.Result();
}
