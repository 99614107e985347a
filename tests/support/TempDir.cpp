/*
 * Makes a uniquely named folder under the system temporary directory with mkdtemp, can switch the
 * process into it, and on destruction returns to the earlier directory, gives the owner full
 * access to everything and deletes the tree, ignoring errors throughout.
 */
#include "tests/support/TempDir.h"

#include <stdexcept>
#include <system_error>
#include <unistd.h>

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "pavoke-test-XXXXXX").string();
  // mkdtemp overwrites the six X characters in place, so the pattern must be a writable buffer,
  // and its edited text becomes the folder's path.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  m_path = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  if (!m_previous.empty()) std::filesystem::current_path(m_previous, ignored);
  // A test may have made files read-only; give the owner write access back so
  // that everything can be removed.
  for (auto it = std::filesystem::recursive_directory_iterator(m_path, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(m_path, ignored);
}

void TempDir::Enter() {
  // Only the first call records the previous directory, so calling Enter twice still leads the
  // destructor back to the original one.
  if (m_previous.empty()) m_previous = std::filesystem::current_path();
  std::filesystem::current_path(m_path);
}
