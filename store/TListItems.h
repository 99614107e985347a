#pragma once
// The row collection that the archive's listings write into. The main window
// adapts it to its list widget; tests and the command line use plain vectors.
#include <string>

struct MessageId;

class TListItem {
 public:
  virtual ~TListItem() = default;
  virtual void SetCaption(const std::string& caption) = 0;   // column "人"
  virtual void AddSubItem(const std::string& text) = 0;      // "件名", then "日時"
  virtual void SetData(MessageId* data) = 0;                 // owned by the id list
};

class TListItems {
 public:
  virtual ~TListItems() = default;
  // Appends a new row and returns it; the collection keeps ownership.
  virtual TListItem& Add() = 0;
};
