#pragma once
// An output file that appears only when it is complete: the text is written
// to a temporary file beside the target and renamed over it by Commit. If
// Commit is never reached (an error, a stop) the temporary file is removed
// and an existing target is left as it was. The file is created readable by
// its owner only: it holds private messages.
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string_view>

class CAtomicFile {
 public:
  // Throws CExportError when the temporary file cannot be made, or when the
  // target is a folder.
  explicit CAtomicFile(std::filesystem::path target);
  ~CAtomicFile();
  CAtomicFile(const CAtomicFile&) = delete;
  CAtomicFile& operator=(const CAtomicFile&) = delete;

  // Buffered; throws CExportError when the write fails.
  void Write(std::string_view bytes);
  // Flushes, syncs to disk and renames onto the target. Throws CExportError.
  void Commit();

  const std::filesystem::path& temporaryPath() const { return m_temporary; }

 private:
  void Fail(const char* what);
  void StartWriteback();

  std::filesystem::path m_target;
  std::filesystem::path m_temporary;
  std::FILE* m_file = nullptr;
  bool m_committed = false;
  std::size_t m_written = 0;         // bytes handed to Write
  std::size_t m_writebackStart = 0;  // where the next early writeback starts
};
