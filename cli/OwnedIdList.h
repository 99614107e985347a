#pragma once
// The identifier list an archive listing fills, which owns the identifiers
// it holds (the listing allocates one per row).
#include <list>

#include "mixiLib/MessageId.h"

class OwnedIdList {
 public:
  OwnedIdList() = default;
  ~OwnedIdList() {
    for (MessageId* id : ids) delete id;
  }
  OwnedIdList(const OwnedIdList&) = delete;
  OwnedIdList& operator=(const OwnedIdList&) = delete;
  std::list<MessageId*> ids;
};
