/*
 * Ties each MessageId's lifetime to the list that holds it.
 */
#include "store/OwnedMessageIds.h"

#include <algorithm>

OwnedMessageIds::~OwnedMessageIds() { clear(); }

void OwnedMessageIds::clear() {
  for (MessageId* id : m_ids) delete id;
  m_ids.clear();
}

void OwnedMessageIds::erase(const MessageId* id) {
  const auto entry = std::find(m_ids.begin(), m_ids.end(), id);
  if (entry == m_ids.end()) return;
  delete *entry;
  // The id is freed before its node leaves the list.
  m_ids.erase(entry);
}
