// pavoke-bench export: exports an archive of 100,000 messages to JSON Lines
// and to mbox, beside a bare read of the same rows through the SQLite C API,
// and the resident memory each export adds (it streams, so that stays flat
// whatever the archive's size).
#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "bench/ArchiveGenerator.h"
#include "bench/BenchGroup.h"
#include "cli/CExporter.h"
#include "platform/TextConvert.h"
#include "store/SqliteConnection.h"
#include "tests/support/TempDir.h"

namespace {

// Both sides are timed as the best of this many runs: this machine stalls
// now and then for tens of milliseconds, and the best run is the one least
// touched by that.
constexpr int kRuns = 9;

// The exports' own query: every column of every message, date then id.
const char16_t* const kWalkSql =
    u"SELECT message_id, mixi_inbox.user_id, nickname, title, date_time, body FROM mixi_inbox LEFT JOIN "
    u"mixi_users ON mixi_inbox.user_id = mixi_users.user_id ORDER BY date_time ASC, message_id ASC;";

long BareRead(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  archive_generator_detail::Check(sqlite3_open(file.c_str(), &db), db, "open");
  sqlite3_stmt* statement = nullptr;
  archive_generator_detail::Check(sqlite3_prepare16(db, kWalkSql, -1, &statement, nullptr), db, "prepare");
  long bytes = 0;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    sqlite3_column_blob(statement, 0);
    bytes += sqlite3_column_bytes(statement, 0) + sqlite3_column_int(statement, 1);
    for (int column = 2; column <= 5; ++column) {
      sqlite3_column_text16(statement, column);
      bytes += sqlite3_column_bytes16(statement, column);
    }
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return bytes;
}

// Peak resident memory is measured from a reset of the kernel's high-water
// mark (writing 5 to clear_refs), in MB.
void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

double MemoryMb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stod(line.substr(line.find(':') + 1)) / 1024.0;
  }
  return 0;
}

struct Measured {
  double ms;
  double peakMb;  // resident high-water mark during the timed exports
};

Measured Export(const std::filesystem::path& archive, ExportFormat format, const std::filesystem::path& output) {
  CExportOptions options;
  options.archive = platform::NarrowToWide(archive.string());
  options.format = format;
  options.output = output;
  options.boxes = {CArchiveReader::Box::Inbox};
  CExporter::Run(options);  // warm-up (and GMime's one-time set-up)
  ResetPeakMemory();
  const double ms = BestOfMs(kRuns, [&] { CExporter::Run(options); });
  return {ms, MemoryMb("VmHWM:")};
}

int RunExportBench(int, char**) {
  // As pavoke-cli sets SQLite up, before anything opens the archive.
  sqlite3plus::SqliteConnection::UseOneThreadPerConnection();
  TempDir folder;
  const auto small = folder.path() / "small.db";
  const auto large = folder.path() / "mixi_001.db";
  ArchiveGeneratorOptions smallOptions;
  smallOptions.inboxMessages = 10000;
  GenerateArchive(small, smallOptions);
  GenerateArchive(large, ArchiveGeneratorOptions{});

  BareRead(large);  // warm the page cache
  const double bare = BestOfMs(kRuns, [&] { BareRead(large); });

  const std::pair<const char*, ExportFormat> formats[] = {{"jsonl", ExportFormat::JsonLines},
                                                          {"mbox", ExportFormat::Mbox}};
  for (const auto& [name, format] : formats) {
    const Measured atSmall = Export(small, format, folder.path() / (std::string("small.") + name));
    const Measured atLarge = Export(large, format, folder.path() / (std::string("large.") + name));
    std::printf("export %s 100000: %.0f ms, bare read %.0f ms, ratio %.2f\n", name, atLarge.ms, bare,
                atLarge.ms / bare);
    std::printf("export %s peak memory: %.1f MB resident at 10000 messages, %.1f MB at 100000 messages\n",
                name, atSmall.peakMb, atLarge.peakMb);
    std::fflush(stdout);
  }
  return 0;
}

const BenchGroup group("export", &RunExportBench);

}  // namespace
