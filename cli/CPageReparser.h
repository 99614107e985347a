#pragma once
// Parses the message pages kept in an archive's page file again with
// today's parser and compares each with the archived row of the same box
// and id: user, nickname, title, date and body. Nothing is asked of the
// site. Apply then replaces the rows that differ; the program never changes
// a stored row except here, on the user's request.
//
// Which page counts: the newest usable page of each message (file order; a
// page with an error status, a cut page or one that holds no message is not
// usable). A user's nickname is what the newest usable page of that user
// gives; it is compared, and set, once per user: on the line of that user's
// newest kept page among the archived messages. A departed user's pages (no
// user link) never change a nickname.
//
// A kept page whose message is not archived (deleted in the window, or never
// stored) is only counted: reparse never brings a message back.
//
// The pages are read and parsed on two threads (CKeptPageReader) while a
// third reads the archive. Both sides keep only a fingerprint of each
// message's texts, so memory stays small whatever the archive's size; Apply
// parses the pages of the messages it replaces again.
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "cli/CKeptPageReader.h"
#include "cli/TextHash.h"
#include "mixiLib/CMixiMessage.h"
#include "store/CArchiveReader.h"

class CPageReparser {
 public:
  struct Difference {
    CArchiveReader::Box box;
    std::string idText;
    std::vector<std::string> fields;  // of "user", "nickname", "title", "date", "body"
  };

  struct Report {
    std::size_t pages = 0;        // message page records in the page file
    std::size_t unusable = 0;     // of those: error, cut or no message
    std::size_t compared = 0;     // archived messages with a usable kept page
    std::size_t notKept = 0;      // archived messages without one
    std::size_t notArchived = 0;  // messages with a usable kept page but no archived row
    std::vector<Difference> differences;  // box by box, in the order the pages were received
  };

  struct Applied {
    std::size_t replaced = 0;  // message rows replaced
    std::size_t nicknamesSet = 0;
    std::size_t usersAdded = 0;
    std::size_t failed = 0;  // messages whose change could not be written
    std::string firstError;
  };

  CPageReparser(std::wstring archiveFileName, std::wstring pageFileName);

  // Reads the page file and the archive. Throws PageFileError when the page
  // file cannot be read to its end, and the sqlite3plus exceptions.
  Report Compare();
  // Writes what the last Compare found: each message in a transaction of its
  // own, so a failure leaves every message whole.
  Applied Apply(const Report& report);

 private:
  struct Key {
    CArchiveReader::Box box;
    std::string idText;
    friend auto operator<=>(const Key&, const Key&) = default;
  };
  // An archived row, as far as comparing needs it.
  struct Stored {
    int userId = 0;
    TextHash title;
    TextHash dateTime;
    TextHash body;
  };
  struct Archived {
    std::map<Key, Stored> rows;
    std::map<int, std::string> nicknames;  // by user id, UTF-8
  };
  struct Newest {
    std::wstring nickname;
    std::size_t order = 0;
  };

  void ReadPageFile(Report& report);
  Archived ReadArchive() const;
  void CompareRows(const Archived& archived, Report& report) const;
  void AddNicknameDifferences(std::vector<Difference>& compared, const std::map<Key, std::size_t>& index,
                              const std::map<int, std::string>& nicknames) const;
  // The messages of the pages at these places in the page file, parsed again.
  std::map<std::size_t, CMixiMessage> ParseAgain(const std::map<std::size_t, Key>& pages) const;
  bool ApplyOne(const Difference& difference, const CMixiMessage* message, std::map<int, std::string>& nicknames,
                Applied& applied);

  std::wstring m_archive;
  std::wstring m_pageFile;
  std::map<Key, KeptMessagePage> m_parsed;  // each message's newest usable page
  std::map<int, Newest> m_newestNickname;  // by user id, from every usable page
};
