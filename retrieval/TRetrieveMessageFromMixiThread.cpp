#include "retrieval/TRetrieveMessageFromMixiThread.h"

#include <map>

#include "mixiLib/CMixi.h"
#include "mixiLib/CMixiMessage.h"
#include "mixiLib/ListPageParams.h"
#include "mixiLib/MessageId.h"
#include "mixiLib/MessagePageParams.h"
#include "platform/TextConvert.h"
#include "store/CMixiArchive.h"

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
  const ListPageParams& listParams;
  const MessagePageParams& pageParams;
  bool (CMixiArchive::*latestId)(MessageId&);
  bool (CMixiArchive::*messageExists)(const MessageId&);
  bool (CMixiArchive::*insertMessage)(const MessageId&, int, const std::wstring&, const std::wstring&,
                                      const std::wstring&);
};

TRetrieveMessageFromMixiThread::TRetrieveMessageFromMixiThread(bool createSuspended, CRetrieveReporter& reporter,
                                                               RetrieveSettings settings)
    : TThread(createSuspended), m_reporter(reporter), m_settings(std::move(settings)) {
  SetPriority(tpIdle);
  SetFreeOnTerminate(true);
  AfterConstruction();
}

void TRetrieveMessageFromMixiThread::Execute() {
  NameThreadForDebugging("RetrieveMessage");
  try {
    Run();
  } catch (...) {
    FailRun();
  }
}

void TRetrieveMessageFromMixiThread::Run() {
  ReportStart();
  CMixiArchive archive(m_settings.archiveFileName);
  archive.open();

  // The account is read once, here; the window is never asked again.
  const Credentials account = m_settings.account;
  CMixi mixi(account.email, account.password, kUserAgent);
  if (!m_settings.host.empty()) mixi.SetServer(m_settings.host, m_settings.port);
  mixi.SetAbortFlag(&AbortFlag());
  if (!mixi.Login()) {
    ReportStage(StageError);
    SynchronizeMarkFinished();
    return;
  }

  const BoxSteps inbox{StageInboxList,
                       StageInboxMessages,
                       InboxListParams(),
                       InboxPageParams(),
                       &CMixiArchive::latestInboxId,
                       &CMixiArchive::inboxMessageExists,
                       &CMixiArchive::insertInboxMessage};
  const BoxSteps outbox{StageOutboxList,
                        StageOutboxMessages,
                        OutboxListParams(),
                        OutboxPageParams(),
                        &CMixiArchive::latestOutboxId,
                        &CMixiArchive::outboxMessageExists,
                        &CMixiArchive::insertOutboxMessage};

  IdTextList ids;
  if (!RetrieveBox(mixi, archive, ids, inbox)) return;
  listCount = 0;
  doneCount = 0;
  ids.clear();
  if (!RetrieveBox(mixi, archive, ids, outbox)) return;
  ReportStage(StageFinished);
  ids.clear();
  SynchronizeMarkFinished();
}

bool TRetrieveMessageFromMixiThread::RetrieveBox(CMixi& mixi, CMixiArchive& archive, IdTextList& ids,
                                                 const BoxSteps& box) {
  mixi.m_nPage = 1;
  ReportStage(box.listStage);
  if (!ScanList(mixi, archive, ids, box)) return false;
  doneCount = 0;
  ReportStage(box.messagesStage);
  return FetchMessages(mixi, archive, ids, box);
}

bool TRetrieveMessageFromMixiThread::ScanList(CMixi& mixi, CMixiArchive& archive, IdTextList& ids,
                                              const BoxSteps& box) {
  bool read = true;
  bool more = true;
  std::map<int, int> readsOfPage;
  while (read && more) {
    if (++readsOfPage[mixi.m_nPage] > kMaxReadsOfOnePage) break;  // a loop of next links
    if (!Pause(m_settings.pause)) {
      read = false;  // aborted: no more requests
    } else if (mode == ModeQuick) {
      // The newest archived id is read afresh before every page; an empty
      // box gives 32 zeros, which no page holds.
      MessageId stopId = GUID_NULL;
      (archive.*box.latestId)(stopId);
      std::string stopText;
      MessageIdToString(stopId, stopText);
      read = mixi.GetNewMessageList(ids, more, platform::NarrowToWide(stopText), box.listParams);
    } else {
      read = mixi.GetMessageList(ids, more, box.listParams);
    }
    listCount = static_cast<int>(ids.size());
    SynchronizeShowProgress();
    if (CheckCancel()) return false;
  }
  return true;
}

bool TRetrieveMessageFromMixiThread::FetchMessages(CMixi& mixi, CMixiArchive& archive,
                                                   const IdTextList& ids, const BoxSteps& box) {
  for (const std::wstring& idText : ids) {
    StoreMessage(mixi, archive, idText, box);
    ++doneCount;
    SynchronizeShowProgress();
    if (CheckCancel()) return false;
  }
  return true;
}

void TRetrieveMessageFromMixiThread::StoreMessage(CMixi& mixi, CMixiArchive& archive, const std::wstring& idText,
                                                  const BoxSteps& box) {
  MessageId id = GUID_NULL;
  MessageIdFromString(platform::WideToNarrow(idText).substr(0, kIdTextBytes), id);
  if ((archive.*box.messageExists)(id)) return;  // archived already: no pause, no request

  CMixiMessage record;
  if (!Pause(m_settings.pause)) return;  // aborted
  mixi.GetMessage(idText, record, box.pageParams);
  // The page decides by its user link: without one nothing is stored and a
  // later run fetches the page again.
  if (record.userId == 0) return;
  if (!archive.userExists(record.userId)) archive.insertUser(record.userId, record.nickname);
  if (id != GUID_NULL) {
    (archive.*box.insertMessage)(id, record.userId, record.title, record.dateTime, record.body);
  }
}

void TRetrieveMessageFromMixiThread::FailRun() {
  if (m_bFinishReported) return;
  try {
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
