#include "cli/CMaildirExport.h"

#include "cli/CExporter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "cli/CAtomicFolder.h"
#include "cli/CExportError.h"
#include "cli/CGMimeSession.h"
#include "cli/CMimeMessageBuilder.h"
#include "cli/CStoredDate.h"

namespace {

// The whole folder is renamed into place when complete, so a message file
// inside it needs no temporary name of its own.
void WriteWholeFile(const std::filesystem::path& path, std::string_view bytes,
                    const std::filesystem::path& target) {
  std::FILE* file = std::fopen(path.c_str(), "wbx");
  if (file == nullptr) {
    throw CExportError("cannot write " + target.string() + ": " + path.filename().string() + ": " +
                       std::strerror(errno));
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    throw CExportError("cannot write " + target.string() + ": " + path.filename().string() + ": " +
                       std::strerror(errno));
  }
}

}  // namespace

std::string CMaildirExport::FileName(const CArchiveReader::Row& row, CArchiveReader::Box box) {
  const std::optional<CStoredDate> date = CStoredDate::Parse(row.dateTime);
  std::string id;
  MessageIdToString(row.id, id);
  return std::to_string(date ? date->ToUnixTime() : 0) + "." + CArchiveReader::BoxName(box) + "-" + id +
         ".pavoke:2,S";
}

CExportResult CMaildirExport::Run(const CExportOptions& options) {
  CGMimeSession::Ensure();
  CMimeMessageBuilder builder;
  CAtomicFolder folder(options.output);
  const std::filesystem::path cur = folder.path() / "cur";
  const CExportResult result =
      CExporter::ForEachMessage(options, [&](const CArchiveReader::Row& row, CArchiveReader::Box box) {
        WriteWholeFile(cur / FileName(row, box), builder.Build(row, box), options.output);
      });
  if (result.stopped) return result;
  folder.Commit();
  return result;
}
