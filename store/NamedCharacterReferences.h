#pragma once
// The named character references a message page may hold: the 252 of HTML 4
// (Latin-1, symbols and Greek letters, special characters) and &apos;.
// Names are case-sensitive ("&Agrave;" is not "&agrave;").
#include <span>
#include <string_view>

struct NamedCharacterReference {
  std::string_view name;  // without '&' and ';'
  char32_t codePoint;
};

// Every reference, sorted by name.
std::span<const NamedCharacterReference> NamedCharacterReferences();

// The code point `name` stands for, or 0 when it names none.
char32_t FindNamedCharacterReference(std::string_view name);
