/*
 * Builds a Maildir export under a temporary sibling folder and puts it in the target's place on
 * Commit. The constructor refuses an existing target that is not a Maildir. It then creates the
 * temporary folder with cur/, new/ and tmp/, and removes it again if a subfolder cannot be made.
 * Commit syncs the file system, then either renames into a free place or swaps with an existing
 * Maildir and deletes the old one under the temporary name. Until Commit sets m_committed, the
 * destructor removes the temporary folder.
 */
#include "cli/CAtomicFolder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/CExportError.h"
#include "cli/TemporarySibling.h"

namespace fs = std::filesystem;

namespace {

// `what` is joined straight to the error text, so callers pass it with its own trailing ": " or
// pass an empty string; for example "rename failed: " gives "cannot write out: rename failed: "
// followed by the system's text.
[[noreturn]] void Fail(const fs::path& target, const std::string& what, int error) {
  throw CExportError("cannot write " + target.string() + ": " + what + std::strerror(error));
}

// Flushes every file of the folder's file system in one call (cheaper than
// one sync per message file).
void SyncFileSystem(const fs::path& folder, const fs::path& target) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) Fail(target, "", errno);
  const int rc = syncfs(fd);
  // errno is saved before close, which may change it.
  const int error = errno;
  close(fd);
  if (rc != 0) Fail(target, "sync failed: ", error);
}

}  // namespace

bool CAtomicFolder::IsMaildir(const fs::path& folder) {
  std::error_code error;
  return fs::is_directory(folder / "cur", error) && fs::is_directory(folder / "new", error) &&
         fs::is_directory(folder / "tmp", error);
}

CAtomicFolder::CAtomicFolder(fs::path target) : m_target(std::move(target)) {
  if (m_target.filename().empty()) m_target = m_target.parent_path();  // "out/" names "out"
  std::error_code error;
  // symlink_status makes a symlink at the target count as existing even when it dangles; IsMaildir
  // then follows it to check for the three subfolders.
  if (fs::exists(fs::symlink_status(m_target, error)) && !IsMaildir(m_target)) {
    throw CExportError("cannot write " + m_target.string() +
                       ": it exists and is not a Maildir folder (no cur/, new/ and tmp/)");
  }
  std::string pattern = TemporarySiblingPattern(m_target);
  if (mkdtemp(pattern.data()) == nullptr) Fail(m_target, "", errno);  // mode 0700
  m_temporary = pattern;
  for (const char* sub : {"cur", "new", "tmp"}) {
    if (mkdir((m_temporary / sub).c_str(), 0700) != 0) {
      const int saved = errno;
      fs::remove_all(m_temporary, error);
      Fail(m_target, "", saved);
    }
  }
}

CAtomicFolder::~CAtomicFolder() {
  if (m_committed) return;
  std::error_code ignored;
  fs::remove_all(m_temporary, ignored);
}

void CAtomicFolder::Commit() {
  SyncFileSystem(m_temporary, m_target);
  std::error_code error;
  // With no target a plain rename is enough, while RENAME_EXCHANGE needs both names to exist.
  if (!fs::exists(fs::symlink_status(m_target, error))) {
    if (std::rename(m_temporary.c_str(), m_target.c_str()) != 0) Fail(m_target, "rename failed: ", errno);
    m_committed = true;
    return;
  }
  // Swap the new folder and the old one in one step, then remove the old one
  // from the temporary name: the target is never missing or half-written.
  if (renameat2(AT_FDCWD, m_temporary.c_str(), AT_FDCWD, m_target.c_str(), RENAME_EXCHANGE) != 0) {
    Fail(m_target, "rename failed: ", errno);
  }
  // From here the target holds the new export and m_temporary names the old one, so the destructor
  // leaves it alone even when the removal below fails and throws.
  m_committed = true;
  fs::remove_all(m_temporary, error);
  if (error) {
    throw CExportError("wrote " + m_target.string() + " but could not remove the old export at " +
                       m_temporary.string() + ": " + error.message());
  }
}
