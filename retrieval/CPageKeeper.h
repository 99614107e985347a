#pragma once
// Keeps a run's page responses in the page file beside the archive
// ("mixi_001.db" -> "mixi_001.warc.gz"), so that a page can be parsed again
// later without asking the site. Keeping is a service beside the run: a
// write that fails never fails the retrieval. The first failure is told in
// one line on stderr and noted in the run record, and the run keeps no
// further pages (the file then ends at its last whole record).
#include <memory>
#include <string>

#include "mixiLib/ReceivedResponse.h"

class CPageFile;
class CRunJournal;

class CPageKeeper {
 public:
  CPageKeeper(const std::wstring& archiveFileName, CRunJournal& journal);
  ~CPageKeeper();
  CPageKeeper(const CPageKeeper&) = delete;
  CPageKeeper& operator=(const CPageKeeper&) = delete;

  void Keep(const ReceivedResponse& response);

 private:
  void GiveUp(const std::string& why);

  std::unique_ptr<CPageFile> m_file;
  CRunJournal& m_journal;
  bool m_givenUp = false;
};
