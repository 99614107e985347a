#include "retrieval/TRetrieveMessageFromMixiThread.h"

#include <map>
#include <set>

#include "ids/MessageId.h"
#include "mixiLib/CMixi.h"
#include "mixiLib/CMixiMessage.h"
#include "mixiLib/ListPageParams.h"
#include "mixiLib/MessagePageParams.h"
#include "platform/TextConvert.h"
#include "retrieval/CPageKeeper.h"
#include "retrieval/CRunJournal.h"
#include "retrieval/RunFailure.h"
#include "store/CMixiArchive.h"
#include "store/SqliteException.h"

namespace {
const wchar_t* const kUserAgent = L"Pavoke";
// An id text is narrowed into a 64-byte buffer before it is converted.
constexpr std::size_t kIdTextBytes = 63;
// A list page may be read again when its next link points back (the list
// shifted between two requests), but a page that keeps linking back into
// pages already read twice would make the walk go on for ever.
constexpr int kMaxReadsOfOnePage = 2;
}  // namespace

// What differs between the inbox and the outbox part of a run.
struct TRetrieveMessageFromMixiThread::BoxSteps {
  RetrieveStage listStage;
  RetrieveStage messagesStage;
  std::string name;  // as the run record and the front ends name the box
  const ListPageParams& listParams;
  const MessagePageParams& pageParams;
  bool (CMixiArchive::*latestId)(MessageId&);
  Presence (CMixiArchive::*probeMessage)(const MessageId&);
  bool (CMixiArchive::*insertMessage)(const MessageId&, int, const std::wstring&, const std::wstring&,
                                      const std::wstring&);
};

// What one box's part of the run did, for the run record.
struct TRetrieveMessageFromMixiThread::BoxTally {
  CRunRecord::WalkEnd walk = CRunRecord::WalkEnd::Cut;
  CRunRecord::BoxCounts counts;
};

TRetrieveMessageFromMixiThread::TRetrieveMessageFromMixiThread(bool createSuspended, CRetrieveReporter& reporter,
                                                               RetrieveSettings settings)
    : TThread(createSuspended), m_reporter(reporter), m_settings(std::move(settings)) {
  SetPriority(tpIdle);
  SetFreeOnTerminate(true);
  AfterConstruction();
}

TRetrieveMessageFromMixiThread::~TRetrieveMessageFromMixiThread() = default;

void TRetrieveMessageFromMixiThread::Execute() {
  NameThreadForDebugging("RetrieveMessage");
  try {
    Run();
  } catch (const RunFailure& failure) {
    FailRun(failure.end(), failure.what(), failure.reason());
  } catch (const sqlite3plus::SqliteException& e) {
    FailRun(RunEnd::ArchiveError, e.message());
  } catch (const std::exception& e) {
    FailRun(RunEnd::OtherError, e.what());
  } catch (...) {
    FailRun(RunEnd::OtherError, "unknown failure");
  }
}

void TRetrieveMessageFromMixiThread::Run() {
  ReportStart();
  CMixiArchive archive(m_settings.archiveFileName);
  archive.open();
  m_journal = std::make_unique<CRunJournal>(m_settings.archiveFileName, mode == ModeQuick ? "quick" : "full",
                                            m_settings.frontEnd == RetrieveFrontEnd::Window ? "window" : "command-line");

  std::unique_ptr<CPageKeeper> keeper;
  if (m_settings.keepPages) keeper = std::make_unique<CPageKeeper>(m_settings.archiveFileName, *m_journal);

  // The account is read once, here; the window is never asked again.
  const Credentials account = m_settings.account;
  CMixi mixi(account.email, account.password, kUserAgent);
  if (keeper) mixi.SetPageSink([&keeper](const ReceivedResponse& response) { keeper->Keep(response); });
  if (!m_settings.host.empty()) mixi.SetServer(m_settings.host, m_settings.port);
  mixi.SetAbortFlag(&AbortFlag());
  // A lapsed session is signed in again, paced like every request.
  mixi.SetPause([this] { return Pause(m_settings.pause); });
  if (!mixi.Login()) throw RunFailure(mixi.LastSignIn());

  const BoxSteps inbox{StageInboxList,
                       StageInboxMessages,
                       "inbox",
                       InboxListParams(),
                       InboxPageParams(),
                       &CMixiArchive::latestInboxId,
                       &CMixiArchive::probeInboxMessage,
                       &CMixiArchive::insertInboxMessage};
  const BoxSteps outbox{StageOutboxList,
                        StageOutboxMessages,
                        "outbox",
                        OutboxListParams(),
                        OutboxPageParams(),
                        &CMixiArchive::latestOutboxId,
                        &CMixiArchive::probeOutboxMessage,
                        &CMixiArchive::insertOutboxMessage};

  if (!RetrieveBox(mixi, archive, inbox)) return;
  listCount = 0;
  doneCount = 0;
  if (!RetrieveBox(mixi, archive, outbox)) return;
  FinishRun();
}

bool TRetrieveMessageFromMixiThread::RetrieveBox(CMixi& mixi, CMixiArchive& archive, const BoxSteps& box) {
  mixi.m_nPage = 1;
  ReportStage(box.listStage);
  // A quick walk may stop at the newest archived id only when the record
  // shows that nothing older is missing; otherwise it walks every page.
  const bool quick = mode == ModeQuick && m_journal->QuickWalkAllowed(box.name);
  m_journal->BeginBox(box.name);
  IdTextList ids;
  BoxTally tally;
  const bool walked = ScanList(mixi, archive, ids, box, quick, tally);
  std::vector<std::string> seen;
  seen.reserve(ids.size());
  for (const std::wstring& id : ids) seen.push_back(platform::WideToNarrow(id));
  m_journal->EndWalk(box.name, tally.walk, seen);
  if (!walked) {
    m_journal->EndLoop(box.name, tally.counts, false);
    return false;
  }
  AddRetries(archive, ids, box);
  listCount = static_cast<int>(ids.size());
  tally.counts.listed = listCount;
  doneCount = 0;
  ReportStage(box.messagesStage);
  const bool looped = FetchMessages(mixi, archive, ids, box, tally);
  m_journal->EndLoop(box.name, tally.counts, looped);
  m_outcome.boxes.push_back(
      CRunRecord::BoxRun{box.name, tally.walk, looped, static_cast<int>(seen.size()), tally.counts});
  return looped;
}

bool TRetrieveMessageFromMixiThread::ScanList(CMixi& mixi, CMixiArchive& archive, IdTextList& ids,
                                              const BoxSteps& box, bool quick, BoxTally& tally) {
  bool read = true;
  bool more = true;
  std::map<int, int> readsOfPage;
  while (read && more) {
    if (++readsOfPage[mixi.m_nPage] > kMaxReadsOfOnePage) break;  // a loop of next links: the walk is cut
    const int page = mixi.m_nPage;
    if (!Pause(m_settings.pause)) {
      read = false;  // aborted: no more requests
    } else {
      // The newest archived id is read afresh before every page; an empty
      // box gives 32 zeros, which no page holds.
      std::wstring stopText;
      if (quick) {
        MessageId stopId = GUID_NULL;
        (archive.*box.latestId)(stopId);
        std::string narrowStop;
        MessageIdToString(stopId, narrowStop);
        stopText = platform::NarrowToWide(narrowStop);
      }
      ListPageInfo info;
      const PageResult result = mixi.FetchMessageList(ids, more, quick ? &stopText : nullptr, box.listParams, &info);
      read = result.ok();
      if (!read) {
        if (IsSignInFailure(result.reason)) throw RunFailure(result);
        if (result.reason != FailureReason::Aborted) {
          ++tally.counts.pagesFailed;
          NoteMissing(box, std::string(), page, result);
        }
      } else if (!more) {
        tally.walk = info.reachedStop ? CRunRecord::WalkEnd::ReachedArchived
                     : info.messageLinks > 0 ? CRunRecord::WalkEnd::Complete
                     // A first page without links is an empty box only if
                     // the box was empty before too; else it is a strange
                     // page, and the next run looks again.
                     : page == 1 && m_journal->LastCompleteWalkWasEmpty(box.name) ? CRunRecord::WalkEnd::Complete
                                                                                 : CRunRecord::WalkEnd::Cut;
      }
    }
    listCount = static_cast<int>(ids.size());
    SynchronizeShowProgress();
    if (CheckCancel()) {
      tally.walk = CRunRecord::WalkEnd::Cut;
      return false;
    }
  }
  return true;
}

bool TRetrieveMessageFromMixiThread::IsArchived(CMixiArchive& archive, const BoxSteps& box, const std::string& idText,
                                                MessageId& id) {
  MessageIdFromString(idText.substr(0, kIdTextBytes), id);
  const Presence presence = (archive.*box.probeMessage)(id);
  // A lookup that did not answer must not pass for "archived already".
  if (presence == Presence::Failed) throw RunFailure(RunEnd::ArchiveError, archive.lastError());
  return presence == Presence::Present;
}

void TRetrieveMessageFromMixiThread::AddRetries(CMixiArchive& archive, IdTextList& ids, const BoxSteps& box) {
  std::set<std::wstring> listed(ids.begin(), ids.end());
  for (const std::string& idText : m_journal->FailedIds(box.name)) {
    const std::wstring wide = platform::NarrowToWide(idText);
    if (listed.count(wide) > 0) continue;  // listed again: fetched in list order
    MessageId id = GUID_NULL;
    if (IsArchived(archive, box, idText, id)) {
      m_journal->ClearFailure(box.name, idText);
      continue;
    }
    ids.push_back(wide);
    listed.insert(wide);
  }
}

bool TRetrieveMessageFromMixiThread::FetchMessages(CMixi& mixi, CMixiArchive& archive, const IdTextList& ids,
                                                   const BoxSteps& box, BoxTally& tally) {
  for (const std::wstring& idText : ids) {
    switch (StoreMessage(mixi, archive, idText, box)) {
      case IdOutcome::Archived: ++tally.counts.already; break;
      case IdOutcome::Stored: ++tally.counts.stored; break;
      case IdOutcome::Failed: ++tally.counts.failed; break;
      case IdOutcome::Aborted: break;
    }
    ++doneCount;
    SynchronizeShowProgress();
    if (CheckCancel()) return false;
  }
  return true;
}

TRetrieveMessageFromMixiThread::IdOutcome TRetrieveMessageFromMixiThread::StoreMessage(CMixi& mixi,
                                                                                       CMixiArchive& archive,
                                                                                       const std::wstring& idText,
                                                                                       const BoxSteps& box) {
  const std::string narrowId = platform::WideToNarrow(idText);
  MessageId id = GUID_NULL;
  if (IsArchived(archive, box, narrowId, id)) {  // no pause, no request
    m_journal->ClearFailure(box.name, narrowId);
    return IdOutcome::Archived;
  }

  if (!Pause(m_settings.pause)) return IdOutcome::Aborted;
  CMixiMessage record;
  const PageResult result = mixi.FetchMessage(idText, record, box.pageParams);
  if (result.reason == FailureReason::Aborted) return IdOutcome::Aborted;
  if (!result.ok()) {
    NoteMissing(box, narrowId, 0, result);
    if (IsSignInFailure(result.reason)) throw RunFailure(result);
    return IdOutcome::Failed;
  }
  StoreRecord(archive, id, narrowId, record, box);
  m_journal->ClearFailure(box.name, narrowId);
  return IdOutcome::Stored;
}

void TRetrieveMessageFromMixiThread::StoreRecord(CMixiArchive& archive, const MessageId& id,
                                                 const std::string& idText, const CMixiMessage& record,
                                                 const BoxSteps& box) {
  // A message is listed only with its user's row: without the row, the
  // message is not stored either.
  const Presence user = archive.probeUser(record.userId);
  if (user == Presence::Failed) throw RunFailure(RunEnd::ArchiveError, archive.lastError());
  const auto failWrite = [&] {
    const std::string detail = archive.lastError();
    NoteMissing(box, idText, 0, PageResult{FailureReason::ArchiveWrite, detail});
    throw RunFailure(RunEnd::ArchiveError, detail);
  };
  if (user == Presence::Absent && !archive.insertUser(record.userId, record.nickname)) failWrite();
  // An id text that does not convert has no key to store the message under.
  if (id == GUID_NULL) return;
  if (!(archive.*box.insertMessage)(id, record.userId, record.title, record.dateTime, record.body)) failWrite();
}

void TRetrieveMessageFromMixiThread::NoteMissing(const BoxSteps& box, const std::string& idText, int page,
                                                 const PageResult& reason) {
  m_outcome.missing.push_back(MissingItem{box.name, idText, page, reason});
  if (page == 0) m_journal->RecordFailure(box.name, idText, reason);
}

void TRetrieveMessageFromMixiThread::FinishRun() {
  m_outcome.end = RunEnd::Finished;
  m_journal->EndRun(RunEndKey(m_outcome.end));
  Synchronize([this] { m_reporter.ShowOutcome(m_outcome); });
  ReportStage(StageFinished);
  SynchronizeMarkFinished();
}

void TRetrieveMessageFromMixiThread::FailRun(RunEnd end, const std::string& detail, const PageResult& reason) {
  if (m_bFinishReported) return;
  m_outcome.end = end;
  m_outcome.detail = detail;
  m_outcome.reason = reason;
  try {
    if (m_journal) m_journal->EndRun(RunOutcomeKey(m_outcome));
    Synchronize([this] { m_reporter.ShowOutcome(m_outcome); });
    ReportStage(StageError);
  } catch (...) {
    // The report itself failed; the end of the run must still be told.
  }
  try {
    SynchronizeMarkFinished();
  } catch (...) {
  }
}

void TRetrieveMessageFromMixiThread::ReportStart() {
  listCount = 0;
  doneCount = 0;
  stage = StageStart;
  Synchronize([this] { m_reporter.MarkRunning(); });
  SynchronizeShowProgress();
}

void TRetrieveMessageFromMixiThread::ReportStage(RetrieveStage newStage) {
  stage = newStage;
  SynchronizeShowProgress();
}

bool TRetrieveMessageFromMixiThread::CheckCancel() {
  if (!Terminated()) return false;
  m_outcome.end = RunEnd::Cancelled;
  m_journal->EndRun(RunEndKey(m_outcome.end));
  SynchronizeShowProgress();
  SynchronizeMarkFinished();
  return true;
}

void TRetrieveMessageFromMixiThread::SynchronizeShowProgress() {
  Synchronize([this] { m_reporter.ShowProgress(stage, listCount, doneCount); });
}

void TRetrieveMessageFromMixiThread::SynchronizeMarkFinished() {
  m_bFinishReported = true;
  Synchronize([this] { m_reporter.MarkFinished(); });
}
