#pragma once
// One row of a VectorListItems: the texts and data pointer as set by a listing.
#include <string>
#include <vector>

#include "store/TListItems.h"

class VectorListItem : public TListItem {
 public:
  VectorListItem() { m_subItems.reserve(2); }  // a listing adds the title and the date

  void SetCaption(const std::string& text) override { m_caption = text; }
  void AddSubItem(const std::string& text) override { m_subItems.push_back(text); }
  void SetData(MessageId* data) override { m_data = data; }

  const std::string& caption() const { return m_caption; }
  const std::vector<std::string>& subItems() const { return m_subItems; }
  MessageId* data() const { return m_data; }

 private:
  std::string m_caption;
  std::vector<std::string> m_subItems;
  MessageId* m_data = nullptr;
};
