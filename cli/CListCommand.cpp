#include "cli/CListCommand.h"

#include <algorithm>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/ArchiveAccess.h"
#include "cli/CCliError.h"
#include "cli/CStoredDate.h"
#include "cli/CTerminalText.h"
#include "cli/ExitStatus.h"
#include "cli/SearchIndexUpdate.h"
#include "platform/TextConvert.h"
#include "store/CMixiArchive.h"
#include "store/DisplayText.h"
#include "store/OwnedMessageIds.h"
#include "store/VectorListItems.h"

namespace {

// Nickname and title as shown, the date as stored.
struct Entry {
  std::string id;
  int userId = 0;
  std::string nickname, title, dateTime;
};

// The ids of the rows the window would list (or find) for the same box.
std::set<MessageIdImage> ListedIds(const CListCommand::Options& options) {
  VectorListItems items;
  OwnedMessageIds owned;
  CMixiArchive archive(options.archive);
  const bool inbox = options.box == CArchiveReader::Box::Inbox;
  if (!options.filter || options.filter->empty()) {
    inbox ? archive.listInbox(&items, owned) : archive.listOutbox(&items, owned);
  } else {
    const std::wstring text = platform::NarrowToWide(*options.filter);
    inbox ? archive.findInbox(&items, owned, text) : archive.findOutbox(&items, owned, text);
  }
  std::set<MessageIdImage> ids;
  for (const MessageId* id : owned) ids.insert(ToImage(*id));
  return ids;
}

// The window's rows in the exports' order: newest first, and the messages
// of one minute by id, so the same archive always lists the same way.
std::vector<Entry> Listing(const CListCommand::Options& options) {
  const std::set<MessageIdImage> listed = ListedIds(options);
  std::vector<Entry> entries;
  entries.reserve(listed.size());
  const CArchiveReader reader(options.archive);
  reader.forEachMessage(options.box, CArchiveReader::Order::NewestFirst, false, [&](CArchiveReader::Row& row) {
    if (listed.count(ToImage(row.id)) == 0) return true;  // no user row, or not found
    Entry entry;
    MessageIdToString(row.id, entry.id);
    entry.userId = row.userId;
    entry.nickname = DisplayLabel(row.nickname);
    entry.title = DisplayLabel(row.title);
    entry.dateTime = std::move(row.dateTime);
    entries.push_back(std::move(entry));
    return true;
  });
  return entries;
}

// The fields of a JSON Lines export line but the body.
void PrintJson(const std::vector<Entry>& entries, CArchiveReader::Box box, std::FILE* out) {
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (const Entry& entry : entries) {
    const auto date = CStoredDate::Parse(entry.dateTime);
    nlohmann::ordered_json object;
    object["box"] = CArchiveReader::BoxName(box);
    object["id"] = entry.id;
    object["user_id"] = entry.userId;
    object["nickname"] = entry.nickname;
    object["title"] = entry.title;
    object["date"] = date ? nlohmann::ordered_json(date->ToIso8601()) : nlohmann::ordered_json(nullptr);
    array.push_back(std::move(object));
  }
  const std::string text = array.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  std::fprintf(out, "%s\n", text.c_str());
}

// Columns as the window names them, with the id for `show` in front.
void PrintTable(const std::vector<Entry>& entries, std::FILE* out) {
  const std::string idHeader = "ID", dateHeader = "日時", userHeader = "人", titleHeader = "件名";
  int userWidth = CTerminalText::Width(userHeader);
  int dateWidth = CTerminalText::Width(dateHeader);
  std::vector<Entry> shown;
  shown.reserve(entries.size());
  for (const Entry& entry : entries) {
    Entry clean{entry.id, entry.userId, CTerminalText::OneLine(entry.nickname), CTerminalText::OneLine(entry.title),
                CTerminalText::OneLine(entry.dateTime)};
    userWidth = std::max(userWidth, CTerminalText::Width(clean.nickname));
    dateWidth = std::max(dateWidth, CTerminalText::Width(clean.dateTime));
    shown.push_back(std::move(clean));
  }
  const auto row = [&](const std::string& id, const std::string& date, const std::string& user,
                       const std::string& title) {
    std::string line = CTerminalText::PadRight(id, 32) + "  " + CTerminalText::PadRight(date, dateWidth) + "  " +
                       CTerminalText::PadRight(user, userWidth) + "  " + title;
    while (!line.empty() && line.back() == ' ') line.pop_back();
    std::fprintf(out, "%s\n", line.c_str());
  };
  row(idHeader, dateHeader, userHeader, titleHeader);
  for (const Entry& entry : shown) row(entry.id, entry.dateTime, entry.nickname, entry.title);
}

// A usage error before the archive is touched: SQLite would refuse the
// search with an error that reads like a damaged archive.
void CheckFilter(const CListCommand::Options& options) {
  if (!options.filter || CMixiArchive::FilterFits(platform::NarrowToWide(*options.filter))) return;
  throw CCliError(ExitUsage, "filter too long: SQLite searches for at most " +
                                 std::to_string(CMixiArchive::FilterLimitBytes() - 2) +
                                 " bytes of UTF-8 text (each %, _ and \\ counts twice)");
}

}  // namespace

int CListCommand::Run(const Options& options, std::FILE* out, std::FILE* err) {
  CheckFilter(options);
  RequireExistingArchive(options.archive);
  if (options.filter) BringSearchIndexInStep(options.archive, *options.filter, err);
  std::vector<Entry> entries;
  WithArchive(options.archive, [&] { entries = Listing(options); });
  if (options.json) {
    PrintJson(entries, options.box, out);
  } else {
    PrintTable(entries, out);
  }
  return ExitDone;
}
