/*
 * Checks that an archive path names an existing file that is not a folder, and runs archive work
 * so that SQLite-layer exceptions leave as CCliError with ExitArchiveUnusable and one line naming
 * the archive. A query failure is first tested for a held lock, which gets a "try again" message
 * instead of SQLite's text. Exceptions of other types pass through unchanged.
 */
#include "cli/ArchiveAccess.h"

#include <filesystem>
#include <system_error>

#include "cli/CCliError.h"
#include "platform/TextConvert.h"
#include "store/QueryException.h"
#include "store/SqliteException.h"

namespace {

std::string Describe(const std::wstring& archive) { return "cannot read the archive " + platform::WideToNarrow(archive); }

// SQLite's codes for a lock another connection holds (SQLITE_BUSY,
// SQLITE_LOCKED), in their primary form: the archive is fine, only taken.
bool IsBusy(const sqlite3plus::QueryException& e) {
  // Masks the extended result code down to its low byte, so every extended busy or locked code
  // counts.
  const int primary = e.code() & 0xff;
  return primary == 5 || primary == 6;
}

}  // namespace

void RequireExistingArchive(const std::wstring& archive) {
  std::error_code error;
  const std::filesystem::path path(archive);
  // The error_code overloads keep a failed check from throwing. exists then returns false, which
  // is reported as "no such file".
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
  } catch (const sqlite3plus::QueryException& e) {
    if (IsBusy(e)) {
      throw CCliError(ExitArchiveUnusable, "the archive is busy (another Pavoke is writing it); try again");
    }
    throw CCliError(ExitArchiveUnusable, Describe(archive) + ": " + e.message());
  } catch (const sqlite3plus::SqliteException& e) {
    throw CCliError(ExitArchiveUnusable, Describe(archive) + ": " + e.message());
  }
}
