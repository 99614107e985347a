#pragma once
// An archive error as the window shows it: the archive's full path, then
// SQLite's own text, e.g. "/home/u/mixi_001.db: file is not a database".
// SQLite's English is kept because it is what a user searches for.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>

#include "store/SqliteException.h"

class CArchiveFailure : public std::runtime_error {
 public:
  CArchiveFailure(const std::filesystem::path& archive, const std::string& reason);

  // The archive the window works on ("mixi_001.db" in the current folder), in full.
  static std::filesystem::path WindowArchivePath();
};

// Runs the archive command `work`; an archive error leaves it as a
// CArchiveFailure that names the archive.
template <typename Work>
void NamingTheArchive(Work&& work) {
  try {
    std::forward<Work>(work)();
  } catch (const sqlite3plus::SqliteException& e) {
    throw CArchiveFailure(CArchiveFailure::WindowArchivePath(), e.message());
  }
}
