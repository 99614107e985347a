#pragma once
// OwnedMessageIds: the id list an archive listing fills (CMixiArchive gives
// one new MessageId per row), owning the ids it holds: they are freed when
// they leave the list and when the holder goes away.
#include <cstddef>
#include <list>

#include "ids/MessageId.h"

class OwnedMessageIds {
 public:
  OwnedMessageIds() = default;
  ~OwnedMessageIds();
  OwnedMessageIds(const OwnedMessageIds&) = delete;
  OwnedMessageIds& operator=(const OwnedMessageIds&) = delete;

  // The list itself, so that a listing appends to it directly.
  operator std::list<MessageId*>&() { return m_ids; }

  // Frees every id and empties the list.
  void clear();
  // Frees `id` and takes it out of the list; pointers are compared, not the
  // ids they point to. An id that is not in the list is left alone.
  void erase(const MessageId* id);

  std::list<MessageId*>::const_iterator begin() const { return m_ids.begin(); }
  std::list<MessageId*>::const_iterator end() const { return m_ids.end(); }
  std::size_t size() const { return m_ids.size(); }
  bool empty() const { return m_ids.empty(); }

 private:
  std::list<MessageId*> m_ids;
};
