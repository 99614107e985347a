#pragma once
// A plain in-memory body view: keeps the whole text and splits it into lines
// at "\r\n", "\n" or "\r", as a text view shows it.
#include <string>
#include <vector>

#include "store/TStrings.h"

class VectorStrings : public TStrings {
 public:
  void SetText(const std::string& text) override {
    m_text = text;
    m_wasSet = true;
  }

  const std::string& text() const { return m_text; }
  // Whether SetText was ever called (a body lookup that finds nothing doesn't).
  bool wasSet() const { return m_wasSet; }

  std::vector<std::string> lines() const {
    std::vector<std::string> result;
    std::string line;
    for (size_t i = 0; i < m_text.size(); ++i) {
      const char c = m_text[i];
      if (c != '\r' && c != '\n') {
        line += c;
        continue;
      }
      if (c == '\r' && i + 1 < m_text.size() && m_text[i + 1] == '\n') ++i;
      result.push_back(std::move(line));
      line.clear();
    }
    if (!line.empty()) result.push_back(std::move(line));
    return result;
  }

 private:
  std::string m_text;
  bool m_wasSet = false;
};
