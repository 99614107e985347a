#pragma once
// Turns one message into its bytes in a single-file export (one JSON line,
// one mbox entry).
#include <string_view>

#include "store/CArchiveReader.h"

class CMessageFormatter {
 public:
  virtual ~CMessageFormatter() = default;

  // The bytes of the message, valid until the next call.
  virtual std::string_view Format(const CArchiveReader::Row& row, CArchiveReader::Box box) = 0;
};
