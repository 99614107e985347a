/*
 * Builds each message's MIME text, oldest first, and adds it to the Maildir folder under a name
 * made from its date, box and id. Finish then puts into cur/ whatever was written, whether or not
 * the walk stopped.
 */
#include "cli/CMaildirExport.h"

#include <optional>

#include "cli/CExporter.h"
#include "cli/CMaildirFolder.h"
#include "cli/CMimeMessageBuilder.h"
#include "cli/CStoredDate.h"
#include "cli/GMimeInit.h"

std::string CMaildirExport::FileName(const CArchiveReader::Row& row, CArchiveReader::Box box) {
  const std::optional<CStoredDate> date = CStoredDate::Parse(row.dateTime);
  std::string id;
  MessageIdToString(row.id, id);
  // A date that does not parse gives the time 0.
  return std::to_string(date ? date->ToUnixTime() : 0) + "." + CArchiveReader::BoxName(box) + "-" + id +
         ".pavoke:2,S";
}

CExportResult CMaildirExport::Run(const CExportOptions& options) {
  GMimeInit::Ensure();
  CMimeMessageBuilder builder;
  CMaildirFolder folder(options.output);
  CExportResult result =
      CExporter::ForEachMessage(options, CArchiveReader::Order::OldestFirst, true,
                                [&](const CArchiveReader::Row& row, CArchiveReader::Box box) {
                                  folder.Add(FileName(row, box), builder.Build(row, box));
                                });
  // Stopped or not, every message written so far is complete: it goes in.
  folder.Finish();
  // A stopped walk still puts its messages in, so the folder holds part of the export.
  result.partial = result.stopped;
  return result;
}
