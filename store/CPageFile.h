#pragma once
// The page file beside the archive ("mixi_001.db" -> "mixi_001.warc.gz"): every
// list and message page a retrieval received, kept as received in WARC/1.1
// response records, one gzip member per record. The file is private (mode
// 0600 when made) and opens with a warcinfo record.
//
// A crash mid-write leaves a truncated last member; the next append cuts it
// off first. A file damaged any other way is never cut nor appended to: the
// records in it may still be readable.
//
// One object per run and thread; several objects and programs may append to
// the same file at once (they take turns under an flock).
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

struct KeptPage;

class CPageFile {
 public:
  // The page file's name for an archive (see SiblingFileName): "mixi_001.db"
  // -> "mixi_001.warc.gz".
  static std::wstring PathFor(const std::wstring& archiveFileName);

  explicit CPageFile(std::wstring path);

  // Appends one response record; a new or empty file gets a warcinfo record
  // first. Throws PageFileError on any failure, and when the file is damaged
  // (it then stays as it is).
  void Append(const KeptPage& page);

  const std::wstring& path() const { return m_path; }

 private:
  // Where this object last left the file: bytes before `end` are whole.
  struct Checked {
    dev_t device;
    ino_t inode;
    std::uint64_t end;
  };

  void AppendLocked(int fd, const std::string& warcinfo, const std::string& response);
  std::uint64_t MakeWhole(int fd);
  std::uint64_t CutAfterLastWholeMember(int fd, std::uint64_t from, std::uint64_t size);
  [[noreturn]] void Fail(const std::string& what, int error) const;

  std::wstring m_path;
  std::optional<Checked> m_checked;
};
