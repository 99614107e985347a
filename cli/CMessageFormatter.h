#pragma once
// Turns messages into the bytes of a single-file export (one JSON line, one
// mbox entry each). Formatters of the same export give the same bytes for the
// same rows, so any of them may format any batch: the export reads alike
// whichever thread formatted which part.
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "store/CArchiveReader.h"

class CMessageFormatter {
 public:
  virtual ~CMessageFormatter() = default;

  // Replaces `out` with the bytes of `rows`, one after another.
  virtual void Format(std::span<const CArchiveReader::Row> rows, CArchiveReader::Box box, std::string& out) = 0;
};

// Makes one formatter for each thread that formats.
using MessageFormatterFactory = std::function<std::unique_ptr<CMessageFormatter>()>;
