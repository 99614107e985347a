#pragma once
// A plain in-memory row collection for the listings, for the command line,
// the tests and the benchmarks. Rows keep their addresses as rows are added.
#include <cstddef>
#include <deque>

#include "store/TListItems.h"
#include "store/VectorListItem.h"

class VectorListItems : public TListItems {
 public:
  TListItem& Add() override { return m_rows.emplace_back(); }

  std::size_t size() const { return m_rows.size(); }
  bool empty() const { return m_rows.empty(); }
  const VectorListItem& operator[](std::size_t row) const { return m_rows[row]; }
  auto begin() const { return m_rows.begin(); }
  auto end() const { return m_rows.end(); }
  void clear() { m_rows.clear(); }

 private:
  std::deque<VectorListItem> m_rows;
};
