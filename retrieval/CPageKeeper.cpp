/*
 * Appends each received page to the page file until the first failed append. From then on Keep
 * does nothing, and the failure is told once on stderr and once as a note in the run journal.
 */
#include "retrieval/CPageKeeper.h"

#include <cstdio>
#include <exception>

#include "platform/TextConvert.h"
#include "retrieval/CRunJournal.h"
#include "store/CPageFile.h"
#include "store/KeptPage.h"

CPageKeeper::CPageKeeper(const std::wstring& archiveFileName, CRunJournal& journal)
    : m_file(std::make_unique<CPageFile>(CPageFile::PathFor(archiveFileName))), m_journal(journal) {}

CPageKeeper::~CPageKeeper() = default;

void CPageKeeper::Keep(const ReceivedResponse& response) {
  if (m_givenUp) return;
  try {
    // The response's parts become owned strings of the record; any std::exception from the append
    // ends keeping.
    m_file->Append(KeptPage{std::string(response.url), std::string(response.head), std::string(response.body),
                            response.cut});
  } catch (const std::exception& e) {
    GiveUp(e.what());
  }
}

void CPageKeeper::GiveUp(const std::string& why) {
  m_givenUp = true;
  const std::string note = "pages were not kept from here on: " + why;
  std::fprintf(stderr, "pavoke: the page file %s cannot be written (%s); the retrieval goes on without it\n",
               platform::WideToNarrow(m_file->path()).c_str(), why.c_str());
  m_journal.Note(note);
}
