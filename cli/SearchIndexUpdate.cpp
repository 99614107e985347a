/*
 * Makes sure a filter the search index can serve meets an up-to-date index. The filter is folded
 * first; a filter the index cannot serve, or an index in step, returns at once. Otherwise the
 * index is rebuilt while BuildProgress reports on `err`. A failed rebuild, whether from SQLite or
 * any std::exception, is reported in one line instead of being thrown, so the caller's search
 * still goes on.
 */
#include "cli/SearchIndexUpdate.h"

#include <unistd.h>

#include <exception>

#include "platform/TextConvert.h"
#include "store/CSearchIndex.h"
#include "store/SearchFold.h"
#include "store/SqliteException.h"
#include "store/SqliteStringT.h"

namespace {

// The progress line: redrawn in place on a terminal, else said once.
class BuildProgress {
 public:
  // The line is redrawn in place only when `err` is a terminal; other output gets one plain line.
  explicit BuildProgress(std::FILE* err) : m_err(err), m_live(isatty(fileno(err)) != 0) {}

  bool operator()(std::int64_t done, std::int64_t total) {
    // The percent is rounded down: 37 done of 40 gives 92; a zero total shows 100.
    const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 100;
    // The line is rewritten only when the number shown changes.
    if (m_live && percent != m_shown) {
      std::fprintf(m_err, "\rpavoke-cli: building the search index: %d%%", percent);
      std::fflush(m_err);
      m_shown = percent;
    } else if (!m_live && !m_said) {
      std::fprintf(m_err, "pavoke-cli: building the search index (%lld messages)\n", static_cast<long long>(total));
      m_said = true;
    }
    return true;
  }
  // Ends the live line.
  void Finish() {
    // A non-negative m_shown means a "\r" line was drawn without a newline; ending it keeps later
    // output off that line.
    if (m_live && m_shown >= 0) std::fprintf(m_err, "\n");
  }

 private:
  std::FILE* m_err;
  bool m_live;
  bool m_said = false;
  int m_shown = -1;
};

}  // namespace

void BringSearchIndexInStep(const std::wstring& archive, const std::string& filter, std::FILE* err) {
  const std::u16string folded = FoldForSearch(sqlite3plus::SqliteStringW(platform::NarrowToWide(filter)));
  if (!CSearchIndex::Serves(folded)) return;  // searched in the archive itself
  const CSearchIndex index(archive);
  if (index.Check() == CSearchIndex::Health::InStep) return;
  BuildProgress progress(err);
  std::string failure;
  try {
    index.Rebuild([&](std::int64_t done, std::int64_t total) { return progress(done, total); });
  } catch (const sqlite3plus::SqliteException& e) {
    failure = e.message();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  // Finish runs before the failure message, so the message starts on a fresh line.
  progress.Finish();
  if (!failure.empty()) {
    std::fprintf(err, "pavoke-cli: cannot build the search index %s (%s); searching the archive itself\n",
                 platform::WideToNarrow(index.fileName()).c_str(), failure.c_str());
  }
}
