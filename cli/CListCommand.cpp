#include "cli/CListCommand.h"

#include <algorithm>
#include <list>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/ArchiveAccess.h"
#include "cli/CStoredDate.h"
#include "cli/CTerminalText.h"
#include "cli/ExitStatus.h"
#include "platform/TextConvert.h"
#include "store/CMixiArchive.h"
#include "store/DisplayText.h"
#include "store/OwnedMessageIds.h"
#include "store/VectorListItems.h"

namespace {

// Nickname and title as shown, the date as stored.
struct Entry {
  std::string id, nickname, title, dateTime;
};

std::vector<Entry> Listing(const CListCommand::Options& options) {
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
  std::vector<Entry> entries;
  entries.reserve(items.size());
  for (const VectorListItem& item : items) {
    Entry entry;
    if (item.data() != nullptr) MessageIdToString(*item.data(), entry.id);
    entry.nickname = DisplayLabel(item.caption());
    const auto& sub = item.subItems();
    if (sub.size() > 0) entry.title = DisplayLabel(sub[0]);
    if (sub.size() > 1) entry.dateTime = sub[1];
    entries.push_back(std::move(entry));
  }
  return entries;
}

void PrintJson(const std::vector<Entry>& entries, CArchiveReader::Box box, std::FILE* out) {
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (const Entry& entry : entries) {
    const auto date = CStoredDate::Parse(entry.dateTime);
    nlohmann::ordered_json object;
    object["box"] = CArchiveReader::BoxName(box);
    object["id"] = entry.id;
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
    Entry clean{entry.id, CTerminalText::OneLine(entry.nickname), CTerminalText::OneLine(entry.title),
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

}  // namespace

int CListCommand::Run(const Options& options, std::FILE* out) {
  RequireExistingArchive(options.archive);
  std::vector<Entry> entries;
  WithArchive(options.archive, [&] { entries = Listing(options); });
  if (options.json) {
    PrintJson(entries, options.box, out);
  } else {
    PrintTable(entries, out);
  }
  return ExitDone;
}
