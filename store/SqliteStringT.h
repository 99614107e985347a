#pragma once
// Texts as SQLite takes and gives them back.
//  - SqliteStringW: UTF-16, what the layer binds and reads (the archive is a
//    UTF-16 database, so this is also its stored form).
//  - SqliteStringA: narrow text in the system code page (UTF-8 here), made
//    by conversion; error messages and the texts handed to the window.
#include <concepts>
#include <string>
#include <string_view>

#include "platform/TextConvert.h"

namespace sqlite3plus {

template <typename CharT>
class SqliteStringT : public std::basic_string<CharT> {
 public:
  using Base = std::basic_string<CharT>;

  SqliteStringT() = default;
  // Copies a NUL-terminated text up to its NUL; a null pointer gives "".
  SqliteStringT(const CharT* text) : Base(text != nullptr ? Base(text) : Base()) {}
  SqliteStringT(std::basic_string_view<CharT> text) : Base(text) {}

  // UTF-16 from the program's wide text, up to its first NUL character.
  explicit SqliteStringT(const std::wstring& wide)
    requires std::same_as<CharT, char16_t>
      : Base(platform::WideToUtf16(std::wstring_view(wide.c_str()))) {}

  // Narrow text from UTF-16 (a null pointer gives "").
  explicit SqliteStringT(const char16_t* utf16)
    requires std::same_as<CharT, char>
      : Base(utf16 != nullptr ? Narrow(utf16) : Base()) {}
  explicit SqliteStringT(std::u16string_view utf16)
    requires std::same_as<CharT, char>
      : Base(Narrow(utf16)) {}
  // Narrow text from the program's wide text, up to its first NUL character.
  explicit SqliteStringT(const std::wstring& wide)
    requires std::same_as<CharT, char>
      : Base(platform::WideToNarrow(std::wstring_view(wide.c_str()))) {}

  SqliteStringT(const SqliteStringT&) = default;
  SqliteStringT(SqliteStringT&&) noexcept = default;
  SqliteStringT& operator=(const SqliteStringT&) = default;
  SqliteStringT& operator=(SqliteStringT&&) noexcept = default;
  virtual ~SqliteStringT() = default;

 private:
  static std::string Narrow(std::u16string_view utf16) {
    std::string out;
    platform::AppendUtf16AsNarrow(out, utf16);
    return out;
  }
};

using SqliteStringW = SqliteStringT<char16_t>;
using SqliteStringA = SqliteStringT<char>;

}  // namespace sqlite3plus
