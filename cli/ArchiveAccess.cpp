#include "cli/ArchiveAccess.h"

#include <filesystem>
#include <system_error>

#include "cli/CCliError.h"
#include "platform/TextConvert.h"
#include "store/SqliteException.h"

namespace {

std::string Describe(const std::wstring& archive) { return "cannot read the archive " + platform::WideToNarrow(archive); }

}  // namespace

void RequireExistingArchive(const std::wstring& archive) {
  std::error_code error;
  const std::filesystem::path path(archive);
  if (!std::filesystem::exists(path, error)) {
    throw CCliError(ExitArchiveUnusable, Describe(archive) + ": no such file");
  }
  if (std::filesystem::is_directory(path, error)) {
    throw CCliError(ExitArchiveUnusable, Describe(archive) + ": it is a folder");
  }
}

void WithArchive(const std::wstring& archive, const std::function<void()>& work) {
  try {
    work();
  } catch (const sqlite3plus::SqliteException& e) {
    throw CCliError(ExitArchiveUnusable, Describe(archive) + ": " + e.message());
  }
}
