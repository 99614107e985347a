#pragma once
// The groups of one LinePattern match, as texts of the line.
#include <cstddef>
#include <string>
#include <vector>

class LineMatch {
 public:
  // Group `group` (0 = the whole match); empty when it took no part.
  std::wstring str(std::size_t group) const { return group < m_groups.size() ? m_groups[group] : std::wstring(); }

 private:
  friend class LinePattern;
  std::vector<std::wstring> m_groups;
};
