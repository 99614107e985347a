#pragma once
// The output of a single-file export (mbox, JSON Lines, HTML).
//
// A regular file, or a name where nothing is yet, appears only when it is
// complete: the text is written to a temporary file beside it and renamed
// over it by Commit. If Commit is never reached (an error, a stop) the
// temporary file is removed and an existing file is left as it was. A
// symbolic link is followed to its final target, which is replaced the same
// way, so the link stays a link. The file is created readable by its owner
// only: it holds private messages.
//
// A pipe or a character device (a FIFO, /dev/stdout, /dev/null) cannot be
// replaced and must not be: the text is written straight into it. A folder,
// or any other kind of file, is refused.
//
// "-" names standard output, written straight into whatever it is (a pipe, a
// terminal, a file the shell opened). Commit checks that every byte got
// there, so a full disk is an error, never a success.
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

class COutputFile {
 public:
  // Throws CExportError when the output cannot be opened or is refused.
  explicit COutputFile(std::filesystem::path target);
  ~COutputFile();
  COutputFile(const COutputFile&) = delete;
  COutputFile& operator=(const COutputFile&) = delete;

  // Buffered; throws CExportError when the write fails.
  void Write(std::string_view bytes);
  // Flushes; a replaced file is also synced to disk and renamed onto its
  // target. Throws CExportError.
  void Commit();

  // True when the text goes straight into the target (a pipe or a device).
  bool writesThrough() const { return m_temporary.empty(); }

  static constexpr const char* kStandardOutput = "-";
  static bool IsStandardOutput(const std::filesystem::path& target) { return target == kStandardOutput; }
  // The output as messages name it: the path, or "standard output".
  static std::string Shown(const std::filesystem::path& target);

 private:
  void OpenStandardOutput();
  void OpenThrough();
  void Buffer(int fd);
  void UseOwnBuffer();
  void OpenTemporary();
  [[noreturn]] void Fail(const char* what, int error) const;
  bool NeedsSync() const;
  void StartWriteback();

  std::filesystem::path m_named;   // as the user named it, for messages
  std::filesystem::path m_target;  // the file that is written or replaced
  std::filesystem::path m_temporary;
  std::unique_ptr<char[]> m_buffer;  // the stream's; outlives it (closed in Commit or the destructor)
  std::FILE* m_file = nullptr;
  bool m_committed = false;
  std::size_t m_written = 0;         // bytes handed to Write
  std::size_t m_writebackStart = 0;  // where the next early writeback starts
};
