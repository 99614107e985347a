#pragma once
// A Maildir output folder that appears only when it is complete: it is built
// under a temporary name beside the target and put in the target's place by
// Commit (an existing Maildir there is swapped out in one step and then
// removed). Without Commit the temporary folder is removed and an existing
// target stays as it was. An existing target that is not a Maildir (it lacks
// cur/, new/ or tmp/) is never replaced: its files may be anything.
#include <filesystem>

class CAtomicFolder {
 public:
  // Creates the temporary folder with cur/, new/ and tmp/ (owner-only
  // access). Throws CExportError.
  explicit CAtomicFolder(std::filesystem::path target);
  ~CAtomicFolder();
  CAtomicFolder(const CAtomicFolder&) = delete;
  CAtomicFolder& operator=(const CAtomicFolder&) = delete;

  // The folder to fill: the temporary one until Commit.
  const std::filesystem::path& path() const { return m_temporary; }
  // Syncs the files to disk and puts the folder in the target's place.
  void Commit();

  static bool IsMaildir(const std::filesystem::path& folder);

 private:
  std::filesystem::path m_target;
  std::filesystem::path m_temporary;
  bool m_committed = false;
};
