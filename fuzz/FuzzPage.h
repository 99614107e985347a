#pragma once
// Turns fuzz input into a page. A byte below 0x20 picks one of `tokens` (the
// markers and EUC-JP sequences the parsers look for); every other byte is
// copied as it is. Random bytes alone would almost never spell a marker, so
// this lets a short run reach the parsers' deeper branches.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline std::string BuildFuzzPage(const std::uint8_t* data, std::size_t size, const std::vector<std::string>& tokens) {
  std::string page;
  page.reserve(size * 4);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] < 0x20 && !tokens.empty()) {
      page += tokens[data[i] % tokens.size()];
    } else {
      page += static_cast<char>(data[i]);
    }
  }
  return page;
}

// Pieces every page of the site is made of.
inline const std::vector<std::string>& CommonTokens() {
  static const std::vector<std::string> tokens = {
      "\n", "\r", "\r\n", std::string(1, '\0'), "\xAD\xA1" /* ① */, "\x8E\xB1" /* ｱ */, "\xA1\xC1",
      "\xA4\xA2" /* あ */, "\xFF", "\x8F\xA2\xAF", "<br>", "\r<br>", "&nbsp;", "&lt;", "&gt;", "&amp;", "<b>",
      "</b>", "0123456789abcdef0123456789abcdef",
  };
  return tokens;
}

#include <cstdlib>

#include <boost/regex.hpp>

#include "mixiLib/DecodePageLines.h"
#include "mixiLib/LinePattern.h"

// Aborts unless `pattern` finds on every line of `page` what its wide regex
// finds (the narrow shortcut must never change a result). Lines on which the
// wide search gives up are left out.
inline void CheckSameAsWide(const std::string& page, const std::vector<const LinePattern*>& patterns) {
  std::vector<boost::wregex> asWritten;
  for (const LinePattern* pattern : patterns) asWritten.emplace_back(pattern->Text());
  DecodePageLines(page.data(), page.size(), [&](const std::wstring& line) {
    for (std::size_t p = 0; p < patterns.size(); ++p) {
      const LinePattern* pattern = patterns[p];
      boost::wsmatch wide;
      bool wideFound = false;
      try {
        wideFound = boost::regex_search(line, wide, asWritten[p]);
      } catch (const std::exception&) {
        continue;
      }
      LineMatch match;
      if (pattern->Search(line, match) != wideFound) std::abort();
      for (std::size_t i = 0; wideFound && i < wide.size(); ++i) {
        if (match.str(i) != wide.str(static_cast<int>(i))) std::abort();
      }
    }
    return true;
  });
}
