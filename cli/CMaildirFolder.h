#pragma once
// A Maildir folder (cur/, new/ and tmp/) that an export adds its messages to,
// whatever else it holds: other mail, subfolders, a mail program's index.
// Nothing the export did not write is ever changed or removed.
//
// Each message is written under tmp/ and renamed into cur/, so a message in
// cur/ is always complete. Messages are put in place in batches, with one
// sync of the file system before each batch's renames: a crash never leaves
// a message file without its text. A message this folder held from an
// earlier export is found by its name up to the info part (":2,"), whatever
// flags a mail reader added since; its text is replaced under that name.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CMaildirFolder {
 public:
  // Opens `target` when it is a Maildir, or creates it with cur/, new/ and
  // tmp/ (owner-only access) when nothing is there. Throws CExportError,
  // without changing anything, when the target exists and is not a Maildir
  // (it lacks cur/, new/ or tmp/), or when it cannot be made or read.
  explicit CMaildirFolder(std::filesystem::path target);
  // Removes the temporary files of messages not yet put in place.
  ~CMaildirFolder();
  CMaildirFolder(const CMaildirFolder&) = delete;
  CMaildirFolder& operator=(const CMaildirFolder&) = delete;

  // Adds a message as cur/`name` ("<unique part>:2,<flags>"), or over the
  // file of an earlier export with the same unique part. The file is owner
  // read-write only. Throws CExportError.
  void Add(const std::string& name, std::string_view bytes);
  // Puts every added message in place and makes the folder durable on disk.
  // Throws CExportError.
  void Finish();

  static bool IsMaildir(const std::filesystem::path& folder);
  // The part of a message file's name that stays when a mail reader changes
  // its flags: everything before ":2,", or the whole name without one.
  static std::string_view UniquePart(std::string_view name);

 private:
  struct Pending {
    std::filesystem::path temporary;  // in tmp/
    std::string name;                 // in cur/
  };

  void Create();
  void IndexCurrent();
  void PutPendingInPlace();
  [[noreturn]] void Fail(const std::string& what, int error) const;

  std::filesystem::path m_folder;
  // Unique part -> file name in cur/, for the files with an info part.
  std::unordered_map<std::string, std::string> m_current;
  std::vector<Pending> m_pending;
  std::size_t m_pendingBytes = 0;
};
