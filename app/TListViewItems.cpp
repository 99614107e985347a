#include "app/TListViewItems.h"

#include "store/DisplayText.h"

TListViewItems::~TListViewItems() { m_model.Append(std::move(m_pending)); }

TListItem& TListViewItems::Add() {
  m_pending.emplace_back();
  m_current.Restart();
  return m_current;
}

void TListViewItems::PendingItem::AddSubItem(const std::string& text) {
  // The list has two sub-item columns: the title, then the date-time text.
  if (m_subItems == 0) AssignDisplayLabel(m_rows.back().title, text);
  if (m_subItems == 1) m_rows.back().dateTime = text;
  ++m_subItems;
}

void TListViewItems::PendingItem::SetCaption(const std::string& caption) {
  AssignDisplayLabel(m_rows.back().caption, caption);
}
