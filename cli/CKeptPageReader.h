#pragma once
// Reads the message pages of a page file and parses them with today's
// parser: a thread of its own inflates the file and picks out the message
// pages a few ahead (at most kAhead), the caller's thread parses them. Pages
// come out in file order; memory stays flat whatever the file's size.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

#include "cli/TextHash.h"
#include "store/CArchiveReader.h"

// One kept message page, as parsed.
struct KeptMessagePage {
  CArchiveReader::Box box = CArchiveReader::Box::Inbox;
  std::string idText;     // 32 lower-case hex digits
  std::size_t order = 0;  // the record's place in the page file
  // The page has a 2xx status, was not cut and holds a message.
  bool usable = false;
  int userId = 0;
  std::wstring nickname;
  // Fingerprints of the message's texts.
  TextHash title;
  TextHash dateTime;
  TextHash body;
};

class CKeptPageReader {
 public:
  // Starts reading the page file at `path`.
  explicit CKeptPageReader(std::wstring path);
  // Stops the reading thread (at its next record) and waits for it.
  ~CKeptPageReader();
  CKeptPageReader(const CKeptPageReader&) = delete;
  CKeptPageReader& operator=(const CKeptPageReader&) = delete;

  // The next message page; false after the last one. Rethrows what the
  // reading thread threw (PageFileError), after the pages read before it.
  bool Next(KeptMessagePage& page);

  // Whether the address is a message page's, and of which box and id.
  static bool MessagePageOf(const std::string& uri, CArchiveReader::Box& box, std::string& idText);

 private:
  static constexpr std::size_t kAhead = 32;

  // A page on its way: its HTTP message still to parse, or (an error page, a
  // cut page) nothing to parse.
  struct Item {
    KeptMessagePage page;
    bool parsed = false;
    std::string block;  // the record's block while unparsed
  };

  void Read();
  static bool Prepare(std::string uri, bool truncated, std::string block, std::size_t order, Item& item);
  static void Parse(Item& item);
  bool Push(Item item);  // false: the caller wants no more

  const std::wstring m_path;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<Item> m_ready;
  bool m_stop = false;         // the caller wants no more pages
  bool m_finished = false;     // the reader has handed over everything
  std::exception_ptr m_error;
  std::thread m_thread;  // last: started once everything above exists
};
