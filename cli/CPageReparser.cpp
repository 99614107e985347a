/*
 * Compares the kept page file with the archive and then, on request, writes the differences.
 * Compare fills m_parsed and m_newestNickname from the page file while a second thread
 * fingerprints the archive's rows, then matches both by box and id text into a Report. Apply must
 * follow a Compare on the same object: it looks each difference up in those maps and rereads the
 * page file by the page orders they hold. Nothing is written during Compare.
 */
#include "cli/CPageReparser.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <thread>
#include <utility>

#include "ids/MessageId.h"
#include "mixiLib/CMixiMessage.h"
#include "mixiLib/MessagePageParams.h"
#include "mixiLib/MessagePageParse.h"
#include "platform/TextConvert.h"
#include "store/CMixiArchive.h"
#include "store/CPageFileReader.h"
#include "store/WarcRecord.h"

namespace {

using Box = CArchiveReader::Box;

// Inbox pages are parsed with the inbox parameters; every other box uses the outbox ones.
const MessagePageParams& ParamsOf(Box box) { return box == Box::Inbox ? InboxPageParams() : OutboxPageParams(); }

bool Has(const std::vector<std::string>& fields, std::string_view field) {
  return std::find(fields.begin(), fields.end(), field) != fields.end();
}

// Whether the message's row itself (not only its user's nickname) differs.
bool RowDiffers(const std::vector<std::string>& fields) {
  return Has(fields, "user") || Has(fields, "title") || Has(fields, "date") || Has(fields, "body");
}


}  // namespace

CPageReparser::CPageReparser(std::wstring archiveFileName, std::wstring pageFileName)
    : m_archive(std::move(archiveFileName)), m_pageFile(std::move(pageFileName)) {}

CPageReparser::Report CPageReparser::Compare() {
  m_parsed.clear();
  m_newestNickname.clear();
  Report report;
  // The archive is read beside the pages: a thread of its own.
  Archived archived;
  std::exception_ptr archiveError;
  {
    // The lambda writes archived and archiveError, which are read only after this block ends and
    // the jthread joins; an exception from ReadPageFile also leaves the block only after that
    // join.
    std::jthread reading([&] {
      try {
        archived = ReadArchive();
      } catch (...) {
        archiveError = std::current_exception();
      }
    });
    ReadPageFile(report);
  }
  // An archive error is raised only when the page file was read without one; a page file error
  // propagates first.
  if (archiveError) std::rethrow_exception(archiveError);
  CompareRows(archived, report);
  return report;
}

void CPageReparser::ReadPageFile(Report& report) {
  CKeptPageReader reader(m_pageFile);
  KeptMessagePage page;
  // Later pages overwrite earlier ones in both maps, so each message keeps its newest usable page
  // and each user the nickname of the newest usable page.
  while (reader.Next(page)) {
    ++report.pages;
    if (!page.usable) {
      ++report.unusable;
      continue;
    }
    // A user id of 0 is a page without a user link; it never sets a nickname.
    if (page.userId != 0) m_newestNickname[page.userId] = Newest{page.nickname, page.order};
    Key key{page.box, page.idText};
    m_parsed[std::move(key)] = std::move(page);
  }
}

CPageReparser::Archived CPageReparser::ReadArchive() const {
  const CArchiveReader reader(m_archive);
  Archived archived;
  archived.nicknames = reader.nicknames();
  std::string idText;
  for (const Box box : {Box::Inbox, Box::Outbox}) {
    reader.forEachStoredRow(box, [&](const CArchiveReader::StoredRow& row) {
      MessageIdToString(row.id, idText);
      archived.rows[Key{box, idText}] =
          Stored{row.userId, HashUtf16Text(row.title), HashUtf16Text(row.dateTime), HashUtf16Text(row.body)};
      return true;
    });
  }
  return archived;
}

void CPageReparser::CompareRows(const Archived& archived, Report& report) const {
  std::vector<Difference> compared;
  std::vector<std::size_t> orders;   // the page order of each compared message
  std::map<Key, std::size_t> index;  // compared message -> its entry
  for (const auto& [key, stored] : archived.rows) {
    const auto found = m_parsed.find(key);
    if (found == m_parsed.end()) {
      ++report.notKept;
      continue;
    }
    const KeptMessagePage& parsed = found->second;
    Difference difference{key.box, key.idText, {}};
    if (parsed.userId != stored.userId) difference.fields.push_back("user");
    if (!(parsed.title == stored.title)) difference.fields.push_back("title");
    if (!(parsed.dateTime == stored.dateTime)) difference.fields.push_back("date");
    if (!(parsed.body == stored.body)) difference.fields.push_back("body");
    // index maps each compared message to its place in compared, so AddNicknameDifferences can add
    // to that entry.
    index[key] = compared.size();
    compared.push_back(std::move(difference));
    orders.push_back(parsed.order);
  }
  report.compared = compared.size();
  // Every compared key was found in m_parsed, so the rest are kept pages without an archived row;
  // e.g. 10 parsed and 8 compared gives 2.
  report.notArchived = m_parsed.size() - compared.size();
  AddNicknameDifferences(compared, index, archived.nicknames);

  // Positions are sorted rather than entries so orders stays aligned with compared: by box first,
  // then by page order in the file.
  std::vector<std::size_t> sequence(compared.size());
  for (std::size_t i = 0; i < sequence.size(); ++i) sequence[i] = i;
  std::sort(sequence.begin(), sequence.end(), [&](std::size_t a, std::size_t b) {
    if (compared[a].box != compared[b].box) return compared[a].box < compared[b].box;
    return orders[a] < orders[b];
  });
  // Entries with no differing field are dropped only here, after the nickname differences were
  // added.
  for (const std::size_t i : sequence) {
    if (!compared[i].fields.empty()) report.differences.push_back(std::move(compared[i]));
  }
}

void CPageReparser::AddNicknameDifferences(std::vector<Difference>& compared, const std::map<Key, std::size_t>& index,
                                           const std::map<int, std::string>& nicknames) const {
  // Each user's nickname is told once: on the newest kept page among that
  // user's archived messages.
  std::map<int, std::pair<std::size_t, std::size_t>> line;  // user id -> (page order, entry)
  for (const auto& [key, entry] : index) {
    const KeptMessagePage& parsed = m_parsed.at(key);
    if (parsed.userId == 0) continue;
    // try_emplace keeps the first entry for a user and a higher page order replaces it; e.g.
    // orders 4 and 9 for one user put the nickname on the line of the page at order 9.
    const auto [current, added] = line.try_emplace(parsed.userId, parsed.order, entry);
    if (!added && parsed.order > current->second.first) current->second = {parsed.order, entry};
  }
  for (const auto& [userId, where] : line) {
    const auto stored = nicknames.find(userId);
    // at cannot miss: every parsed page with a nonzero user id entered m_newestNickname in
    // ReadPageFile.
    const std::wstring& newest = m_newestNickname.at(userId).nickname;
    // The archive's nickname is UTF-8 and the page's is wide text, so it is widened before
    // comparing; a user with no stored nickname always counts as differing.
    if (stored != nicknames.end() && platform::NarrowToWide(stored->second) == newest) continue;
    std::vector<std::string>& fields = compared[where.second].fields;
    // Keeps the order user, nickname, title, date, body: right after "user" when it is there, else
    // first.
    fields.insert(Has(fields, "user") ? fields.begin() + 1 : fields.begin(), "nickname");
  }
}

CPageReparser::Applied CPageReparser::Apply(const Report& report) {
  // Only rows whose own fields differ need their page parsed again; keying by page order lets
  // ParseAgain walk the file once, in order.
  std::map<std::size_t, Key> pages;  // the pages whose messages are replaced, by place
  for (const Difference& difference : report.differences) {
    const auto found = m_parsed.find(Key{difference.box, difference.idText});
    if (found != m_parsed.end() && RowDiffers(difference.fields)) pages[found->second.order] = found->first;
  }
  const std::map<std::size_t, CMixiMessage> messages = ParseAgain(pages);

  Applied applied;
  // Read once and kept current by ApplyOne, so a user added or renamed for one message is not
  // added or renamed again for the next.
  std::map<int, std::string> nicknames = CArchiveReader(m_archive).nicknames();
  for (const Difference& difference : report.differences) {
    const auto found = m_parsed.find(Key{difference.box, difference.idText});
    // No message is passed when the page was not parsed again: a nickname-only difference, or a
    // page that no longer parses.
    const auto message = found == m_parsed.end() ? messages.end() : messages.find(found->second.order);
    if (!ApplyOne(difference, message == messages.end() ? nullptr : &message->second, nicknames, applied)) {
      ++applied.failed;
    }
  }
  return applied;
}

std::map<std::size_t, CMixiMessage> CPageReparser::ParseAgain(const std::map<std::size_t, Key>& pages) const {
  std::map<std::size_t, CMixiMessage> messages;
  // With only nickname changes the page file is not opened at all.
  if (pages.empty()) return messages;
  CPageFileReader reader(m_pageFile);
  WarcRecord record;
  // order counts every record the reader yields, from 0, and the loop stops once every wanted page
  // is parsed; a page that no longer parses is left out, and ApplyOne then reports the page file
  // as changed.
  for (std::size_t order = 0; messages.size() < pages.size() && reader.Next(record); ++order) {
    const auto page = pages.find(order);
    if (page == pages.end()) continue;
    const HttpMessageParts parts = SplitHttpMessage(record.block);
    CMixiMessage message;
    if (ParseMessagePage(parts.payload.data(), parts.payload.size(), message, ParamsOf(page->second.box))) {
      messages.emplace(order, std::move(message));
    }
  }
  return messages;
}

bool CPageReparser::ApplyOne(const Difference& difference, const CMixiMessage* message,
                             std::map<int, std::string>& nicknames, Applied& applied) {
  const auto found = m_parsed.find(Key{difference.box, difference.idText});
  if (found == m_parsed.end()) return false;
  const KeptMessagePage& parsed = found->second;
  CMixiArchive archive(m_archive);
  // Only the first failure's text is kept; an empty reason takes the archive's own last error.
  const auto fail = [&](const std::string& why) {
    if (applied.firstError.empty()) applied.firstError = why.empty() ? archive.lastError() : why;
    return false;
  };
  const auto newest = m_newestNickname.find(parsed.userId);
  // Only a page with user id 0 has no entry in m_newestNickname; its own nickname is used then.
  const std::wstring& nickname = newest != m_newestNickname.end() ? newest->second.nickname : parsed.nickname;
  const std::string narrowNickname = platform::WideToNarrow(nickname);

  // A message is listed only with its user's row: add it first.
  const auto user = nicknames.find(parsed.userId);
  // The user row goes in before the message, and the local map records it so later messages of the
  // same user skip this.
  if (user == nicknames.end()) {
    if (!archive.insertUser(parsed.userId, nickname)) return fail("");
    nicknames[parsed.userId] = narrowNickname;
    ++applied.usersAdded;
  } else if (Has(difference.fields, "nickname") && user->second != narrowNickname) {
    if (!archive.setNickname(parsed.userId, nickname)) return fail("");
    user->second = narrowNickname;
    ++applied.nicknamesSet;
  }

  // A nickname-only difference is complete once the user row is written.
  if (!RowDiffers(difference.fields)) return true;
  if (message == nullptr) return fail("the page file changed since it was read");
  MessageId id;
  MessageIdFromString(difference.idText, id);
  const auto replace =
      difference.box == Box::Inbox ? &CMixiArchive::replaceInboxMessage : &CMixiArchive::replaceOutboxMessage;
  if (!(archive.*replace)(id, message->userId, message->title, message->dateTime, message->body)) {
    // A failure with no archive error is reported as the message no longer being in the archive;
    // otherwise fail takes lastError.
    return fail(archive.lastError().empty() ? "the message is no longer in the archive" : "");
  }
  ++applied.replaced;
  return true;
}
