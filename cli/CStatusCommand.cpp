/*
 * Reports what the run record and the archive say about past retrievals. Gather returns an empty
 * report when no run record file exists. Otherwise it reads the last runs and the failed ids from
 * the record. For each box with a complete walk, CompareBox then compares the ids the site last
 * listed with the ids in the archive. That gives ids listed but neither archived nor already
 * failed, and archived ids the walk no longer saw. PrintText and PrintJson render the same
 * StatusReport, and Run's exit status depends only on SomethingMissing.
 */
#include "cli/CStatusCommand.h"

#include <filesystem>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/ArchiveAccess.h"
#include "cli/CCliError.h"
#include "cli/ExitStatus.h"
#include "mixiLib/PageResult.h"
#include "platform/TextConvert.h"
#include "store/CMixiArchive.h"
#include "store/CRunRecord.h"
#include "store/OwnedMessageIds.h"
#include "store/SqliteException.h"
#include "store/VectorListItems.h"

namespace {

// The boxes are compared in this order, so inbox entries come before outbox entries in each list
// of the report.
constexpr const char* kBoxes[] = {"inbox", "outbox"};

// A message id in canonical text, paired with the name of its box.
struct BoxId {
  std::string box;
  std::string id;
};

// Everything the command prints; hasRecord stays false, and the lists stay empty, when no run
// record file exists.
struct StatusReport {
  std::vector<CRunRecord::Run> runs;
  std::vector<CRunRecord::FailedId> missing;
  std::vector<BoxId> listedNotArchived;
  std::vector<BoxId> goneOnline;
  bool hasRecord = false;

  // Gone-online ids are left out, since the archive keeps those messages; they never raise the
  // exit status.
  bool SomethingMissing() const { return !missing.empty() || !listedNotArchived.empty(); }
};

// The id as the archive writes it (32 lower-case digits), whatever the
// site's text looked like.
std::string CanonicalId(const std::string& idText) {
  // The parse result is ignored. A text that does not parse leaves id at GUID_NULL, so all such
  // texts map to one and the same string.
  MessageId id = GUID_NULL;
  MessageIdFromString(idText, id);
  std::string text;
  MessageIdToString(id, text);
  return text;
}

// Only the ids filled in by the listing are used, converted to canonical text so they compare
// equal with CanonicalId's output.
std::set<std::string> ArchivedIds(CMixiArchive& archive, const std::string& box) {
  VectorListItems items;
  OwnedMessageIds owned;
  // Any box name other than "inbox" lists the outbox.
  box == "inbox" ? archive.listInbox(&items, owned) : archive.listOutbox(&items, owned);
  std::set<std::string> ids;
  for (const MessageId* id : owned) {
    std::string text;
    MessageIdToString(*id, text);
    ids.insert(text);
  }
  return ids;
}

void CompareBox(CRunRecord& record, CMixiArchive& archive, const std::string& box, StatusReport& report) {
  const bool walkedOnce = record.lastCompleteWalk(box).has_value();
  if (!walkedOnce) return;  // without a complete walk the site's list is not known
  std::set<std::string> missing;
  // Failed ids already appear under "missing", so they are kept out of listedNotArchived;
  // otherwise one message would be reported twice.
  for (const auto& failed : report.missing) {
    if (failed.box == box) missing.insert(CanonicalId(failed.idText));
  }
  const std::set<std::string> archived = ArchivedIds(archive, box);
  std::set<std::string> listed;
  // The listed ids are canonicalised too, so a difference of letter case between the site's text
  // and the archive does not count as a difference.
  for (const std::string& idText : record.listedIds(box)) listed.insert(CanonicalId(idText));
  for (const std::string& id : listed) {
    // Example: listed {a, b, c}, archived {a, d}, failed {b} gives listedNotArchived {c} and,
    // below, goneOnline {d}.
    if (archived.count(id) == 0 && missing.count(id) == 0) report.listedNotArchived.push_back({box, id});
  }
  for (const std::string& id : archived) {
    if (listed.count(id) == 0) report.goneOnline.push_back({box, id});
  }
}

StatusReport Gather(const CStatusCommand::Options& options) {
  StatusReport report;
  const std::wstring recordName = CRunRecord::FileNameFor(options.archive);
  if (!std::filesystem::exists(platform::WideToNarrow(recordName))) return report;  // never created by a read
  report.hasRecord = true;
  CRunRecord record(recordName);
  // Only opening and reading the record are mapped to exit code 3 here. Archive errors inside
  // WithArchive are left to WithArchive.
  try {
    record.open();
    report.runs = record.lastRuns(options.runs);
    report.missing = record.failedIds("");
  } catch (const sqlite3plus::SqliteException& e) {
    throw CCliError(ExitArchiveUnusable,
                    "the run record " + platform::WideToNarrow(recordName) + " cannot be read: " + e.message());
  }
  // The record stays open here, because CompareBox asks it for each box's last complete walk and
  // its listed ids.
  WithArchive(options.archive, [&] {
    CMixiArchive archive(options.archive);
    for (const char* box : kBoxes) CompareBox(record, archive, box, report);
  });
  return report;
}

std::string ReasonText(const CRunRecord::FailedId& failed) {
  // The stored reason key and detail are rebuilt into a PageResult so that the text matches what
  // FailureReasonText gives elsewhere.
  return FailureReasonText(PageResult{FailureReasonFromKey(failed.reason), failed.detail});
}

std::string BoxCountsText(const CRunRecord::BoxRun& box) {
  const auto& c = box.counts;
  std::string text = box.box + ": " + std::to_string(c.listed) + " listed, " + std::to_string(c.stored) +
                     " stored, " + std::to_string(c.already) + " already archived, " + std::to_string(c.failed) +
                     " failed";
  // The list-page part is added only when some list page failed.
  if (c.pagesFailed > 0) text += ", " + std::to_string(c.pagesFailed) + " list page(s) failed";
  return text;
}

void PrintText(const StatusReport& report, std::FILE* out) {
  if (!report.hasRecord) std::fputs("No retrieval has been recorded for this archive yet.\n", out);
  if (!report.runs.empty()) std::fputs("Last runs, newest first:\n", out);
  for (const CRunRecord::Run& run : report.runs) {
    // A run with no end time was cut off before it could record its outcome, so a fixed text
    // replaces the outcome.
    const std::string outcome = run.ended.empty() ? "did not end (stopped from outside)" : run.outcome;
    std::fprintf(out, "  %s  %s, %s, %s\n", run.started.c_str(), run.mode.c_str(), run.frontEnd.c_str(),
                 outcome.c_str());
    for (const CRunRecord::BoxRun& box : run.boxes) std::fprintf(out, "    %s\n", BoxCountsText(box).c_str());
    for (const std::string& note : run.notes) std::fprintf(out, "    note: %s\n", note.c_str());
  }
  if (!report.missing.empty()) std::fputs("Missing messages (the next retrieval fetches them again):\n", out);
  for (const auto& failed : report.missing) {
    std::fprintf(out, "  %s %s: %s (%d attempt(s), last %s)\n", failed.box.c_str(), failed.idText.c_str(),
                 ReasonText(failed).c_str(), failed.attempts, failed.lastAttempt.c_str());
  }
  if (!report.listedNotArchived.empty()) std::fputs("Listed by the site but not archived:\n", out);
  for (const BoxId& item : report.listedNotArchived) std::fprintf(out, "  %s %s\n", item.box.c_str(), item.id.c_str());
  if (!report.goneOnline.empty()) std::fputs("Gone online (kept in the archive):\n", out);
  for (const BoxId& item : report.goneOnline) std::fprintf(out, "  %s %s\n", item.box.c_str(), item.id.c_str());
  // Gone-online ids alone still count as nothing missing.
  if (!report.SomethingMissing()) std::fputs("Nothing is missing.\n", out);
}

nlohmann::json BoxIdsJson(const std::vector<BoxId>& items) {
  nlohmann::json list = nlohmann::json::array();
  for (const BoxId& item : items) list.push_back({{"box", item.box}, {"id", item.id}});
  return list;
}

void PrintJson(const StatusReport& report, std::FILE* out) {
  nlohmann::json runs = nlohmann::json::array();
  for (const CRunRecord::Run& run : report.runs) {
    nlohmann::json boxes = nlohmann::json::object();
    for (const CRunRecord::BoxRun& box : run.boxes) {
      boxes[box.box] = {{"listed", box.counts.listed},          {"stored", box.counts.stored},
                        {"already_archived", box.counts.already}, {"failed", box.counts.failed},
                        {"list_pages_failed", box.counts.pagesFailed}};
    }
    // An unended run gets JSON null for "ended" and "interrupted" as its outcome, mirroring the
    // text output.
    runs.push_back({{"started", run.started},
                    {"ended", run.ended.empty() ? nlohmann::json(nullptr) : nlohmann::json(run.ended)},
                    {"mode", run.mode},
                    {"front_end", run.frontEnd},
                    {"outcome", run.ended.empty() ? "interrupted" : run.outcome},
                    {"boxes", boxes},
                    {"notes", run.notes}});
  }
  nlohmann::json missing = nlohmann::json::array();
  for (const auto& failed : report.missing) {
    missing.push_back({{"box", failed.box},
                       {"id", failed.idText},
                       {"reason", failed.reason},
                       {"detail", failed.detail},
                       {"text", ReasonText(failed)},
                       {"attempts", failed.attempts},
                       {"last_attempt", failed.lastAttempt}});
  }
  const nlohmann::json whole = {{"runs", runs},
                                {"missing", missing},
                                {"listed_not_archived", BoxIdsJson(report.listedNotArchived)},
                                {"gone_online", BoxIdsJson(report.goneOnline)}};
  // Two-space indentation and ensure_ascii off. With error_handler_t::replace, invalid UTF-8 in
  // stored texts becomes U+FFFD instead of making dump throw.
  const std::string text = whole.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  std::fputs(text.c_str(), out);
}

}  // namespace

int CStatusCommand::Run(const Options& options, std::FILE* out) {
  RequireExistingArchive(options.archive);
  const StatusReport report = Gather(options);
  options.json ? PrintJson(report, out) : PrintText(report, out);
  // The exit status follows SomethingMissing, whichever format was printed.
  return report.SomethingMissing() ? ExitMissing : ExitDone;
}
