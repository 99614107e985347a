#pragma once
// What `pavoke-cli export` was asked to write.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "store/CArchiveReader.h"

enum class ExportFormat { Mbox, Maildir, JsonLines, Html };

struct CExportOptions {
  std::wstring archive;                    // the archive file
  ExportFormat format = ExportFormat::JsonLines;
  std::filesystem::path output;            // file, or folder for Maildir
  std::vector<CArchiveReader::Box> boxes;  // in this order
  // Polled at least once every few dozen messages; true ends the export
  // early (see CExportResult::partial).
  std::function<bool()> stopRequested = [] { return false; };
};

struct CExportResult {
  std::size_t messages = 0;  // messages written
  std::size_t skipped = 0;   // rows without a usable message id
  bool stopped = false;      // ended early at the caller's request
  // Stopped with part of the export in the output: messages added to a
  // Maildir (each complete), or text written into a pipe or a device. A
  // replaced file is left as it was instead.
  bool partial = false;
};
