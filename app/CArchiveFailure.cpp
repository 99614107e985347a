/*
 * Builds archive error texts as the path, ": " and the reason, and finds the window's archive as
 * an absolute path.
 */
#include "app/CArchiveFailure.h"

#include <system_error>

#include "store/CMixiArchive.h"

CArchiveFailure::CArchiveFailure(const std::filesystem::path& archive, const std::string& reason)
    : std::runtime_error(archive.string() + ": " + reason) {}

std::filesystem::path CArchiveFailure::WindowArchivePath() {
  const std::filesystem::path name(ARCHIVE_FILE_NAME);
  std::error_code error;
  std::filesystem::path full = std::filesystem::absolute(name, error);
  // If the absolute path cannot be formed, the bare file name is used instead.
  return error ? name : full;
}
