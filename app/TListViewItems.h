#pragma once
// Lets the archive's listings write into the main window's message list.
// Rows are gathered while the listing runs and handed to the list in one step
// when this object goes away, also when the listing ends with an error: the
// rows added before the error stay, as their identifiers do. Nicknames and
// titles go into the rows as the site showed them (DisplayLabel), once, so
// painting a row converts no more than it did.
#include <vector>

#include "app/TMessageListModel.h"
#include "store/TListItems.h"

class TListViewItems : public TListItems {
 public:
  explicit TListViewItems(TMessageListModel& model) : m_model(model), m_current(m_pending) {}
  ~TListViewItems() override;
  TListViewItems(const TListViewItems&) = delete;
  TListViewItems& operator=(const TListViewItems&) = delete;

  TListItem& Add() override;

 private:
  // Writes into the newest pending row.
  class PendingItem : public TListItem {
   public:
    explicit PendingItem(std::vector<TMessageListModel::Row>& rows) : m_rows(rows) {}
    // Starts on the newest row.
    void Restart() { m_subItems = 0; }
    void SetCaption(const std::string& caption) override;
    void AddSubItem(const std::string& text) override;
    void SetData(MessageId* data) override { m_rows.back().data = data; }

   private:
    std::vector<TMessageListModel::Row>& m_rows;
    int m_subItems = 0;
  };

  TMessageListModel& m_model;
  std::vector<TMessageListModel::Row> m_pending;
  PendingItem m_current;
};
