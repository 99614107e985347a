/*
 * The constructor starts Read on a thread of its own. Read walks the page file's records, keeps
 * response records whose address is an inbox or outbox message page, and queues them through Push.
 * Next takes them in file order on the caller's thread and parses those still holding a block. One
 * mutex guards the queue, the stop and finished flags and the error, and one condition variable
 * wakes either side. The destructor sets m_stop, so a reader blocked in Push returns before the
 * join.
 */
#include "cli/CKeptPageReader.h"

#include <charconv>
#include <string_view>
#include <utility>
#include <vector>

#include "ids/MessageId.h"
#include "mixiLib/CMixiMessage.h"
#include "mixiLib/MessagePageParams.h"
#include "mixiLib/MessagePageParse.h"
#include "platform/TextConvert.h"
#include "store/CPageFileReader.h"
#include "store/WarcRecord.h"

namespace {

using Box = CArchiveReader::Box;

const MessagePageParams& ParamsOf(Box box) { return box == Box::Inbox ? InboxPageParams() : OutboxPageParams(); }

// The path and query of an absolute address as the page file holds it
// ("http://host:port/view_message.pl?id=..."); "" without one.
std::string_view PathAndQueryOf(std::string_view uri) {
  const std::size_t scheme = uri.find("://");
  if (scheme == std::string_view::npos) return {};
  const std::size_t path = uri.find('/', scheme + 3);
  if (path == std::string_view::npos) return {};
  // Without a '#', find gives npos and the subtraction wraps to a huge count, which substr clamps
  // to the rest of the address.
  return uri.substr(path, uri.find('#', path) - path);
}

// A box's message page address: the path before the id, the query after it.
struct PageAddress {
  Box box;
  std::string viewPath;
  std::string boxQuery;
};

const std::vector<PageAddress>& PageAddresses() {
  static const std::vector<PageAddress> addresses = [] {
    std::vector<PageAddress> all;
    for (const Box box : {Box::Inbox, Box::Outbox}) {
      all.push_back(
          {box, platform::WideToNarrow(ParamsOf(box).viewPath), platform::WideToNarrow(ParamsOf(box).boxQuery)});
    }
    return all;
  }();
  return addresses;
}

// The status code of a response head's status line ("HTTP/1.1 200 OK"); 0
// when it has none.
int StatusOf(std::string_view head) {
  const std::size_t space = head.find(' ');
  if (!head.starts_with("HTTP/") || space == std::string_view::npos) return 0;
  int status = 0;
  // When no digits follow the space, status stays 0, so such a head counts as not 2xx.
  std::from_chars(head.data() + space + 1, head.data() + head.size(), status);
  return status;
}

}  // namespace

CKeptPageReader::CKeptPageReader(std::wstring path) : m_path(std::move(path)), m_thread([this] { Read(); }) {}

CKeptPageReader::~CKeptPageReader() {
  {
    const std::lock_guard lock(m_mutex);
    m_stop = true;
  }
  m_changed.notify_all();
  m_thread.join();
}

bool CKeptPageReader::MessagePageOf(const std::string& uri, Box& box, std::string& idText) {
  const std::string_view pathAndQuery = PathAndQueryOf(uri);
  for (const PageAddress& address : PageAddresses()) {
    // Skips addresses too short to hold both fixed parts, so the id length computed below cannot
    // wrap.
    if (pathAndQuery.size() < address.viewPath.size() + address.boxQuery.size()) continue;
    if (!pathAndQuery.starts_with(address.viewPath) || !pathAndQuery.ends_with(address.boxQuery)) continue;
    const std::string id(pathAndQuery.substr(
        address.viewPath.size(), pathAndQuery.size() - address.viewPath.size() - address.boxQuery.size()));
    MessageId parsed;
    // An address that matches but has an unreadable id is rejected outright; the other box is not
    // tried.
    if (MessageIdFromString(id, parsed) != RPC_S_OK) return false;
    MessageIdToString(parsed, idText);
    box = address.box;
    return true;
  }
  return false;
}

void CKeptPageReader::Read() {
  std::exception_ptr error;
  try {
    CPageFileReader reader(m_path);
    WarcRecord record;
    // order counts every record, skipped ones included, so it is the record's place in the file,
    // not among message pages.
    for (std::size_t order = 0; reader.Next(record); ++order) {
      const std::string* type = record.Header("WARC-Type");
      const std::string* uri = record.Header("WARC-Target-URI");
      if (type == nullptr || *type != "response" || uri == nullptr) continue;
      Item item;
      if (!Prepare(*uri, record.Header("WARC-Truncated") != nullptr, std::move(record.block), order, item)) continue;
      // A false Push means the destructor asked to stop; returning here skips setting m_finished,
      // which no later Next will need.
      if (!Push(std::move(item))) return;
    }
  } catch (...) {
    error = std::current_exception();
  }
  {
    const std::lock_guard lock(m_mutex);
    m_error = error;
    m_finished = true;
  }
  m_changed.notify_all();
}

bool CKeptPageReader::Prepare(std::string uri, bool truncated, std::string block, std::size_t order, Item& item) {
  if (!MessagePageOf(uri, item.page.box, item.page.idText)) return false;
  item.page.order = order;
  // A block without a status line gives 0 and is treated like an error page.
  const int status = StatusOf(SplitHttpMessage(block).head);
  // A cut page would give a shortened message; an error page none.
  if (truncated || status < 200 || status > 299) {
    // Marked parsed with usable still false, so Next hands it on without parsing and no block is
    // kept.
    item.parsed = true;
    return true;
  }
  item.block = std::move(block);
  return true;
}

void CKeptPageReader::Parse(Item& item) {
  const HttpMessageParts parts = SplitHttpMessage(item.block);
  CMixiMessage message;
  KeptMessagePage& page = item.page;
  page.usable = ParseMessagePage(parts.payload.data(), parts.payload.size(), message, ParamsOf(page.box));
  if (page.usable) {
    page.userId = message.userId;
    page.nickname = std::move(message.nickname);
    page.title = HashText(message.title);
    page.dateTime = HashText(message.dateTime);
    page.body = HashText(message.body);
  }
  item.parsed = true;
  item.block = std::string();
}

bool CKeptPageReader::Push(Item item) {
  std::unique_lock lock(m_mutex);
  // Once full, the reader waits until half is taken: a wake-up per page
  // would cost more than reading one.
  if (m_ready.size() >= kAhead) m_changed.wait(lock, [this] { return m_stop || m_ready.size() <= kAhead / 2; });
  if (m_stop) return false;
  const bool wasEmpty = m_ready.empty();
  m_ready.push_back(std::move(item));
  lock.unlock();
  // Next waits only while the queue is empty, so a wake-up is needed only when the first item
  // arrives.
  if (wasEmpty) m_changed.notify_all();
  return true;
}

bool CKeptPageReader::Next(KeptMessagePage& page) {
  Item item;
  bool readerMayGoOn = false;
  {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_ready.empty() || m_finished; });
    if (m_ready.empty()) {
      // exchange clears the error, so it is rethrown once and a later call just returns false.
      if (m_error) std::rethrow_exception(std::exchange(m_error, nullptr));
      return false;
    }
    item = std::move(m_ready.front());
    m_ready.pop_front();
    // With kAhead 32, the reader sleeps at 32 queued items until at most 16 remain; the pop that
    // leaves exactly 16 is the one that wakes it.
    readerMayGoOn = m_ready.size() == kAhead / 2;
  }
  if (readerMayGoOn) m_changed.notify_all();
  if (!item.parsed) Parse(item);
  page = std::move(item.page);
  return true;
}
