#pragma once
// One retrieval run on a thread of its own: signs in, collects the inbox's
// message ids page by page, fetches and stores every message the archive
// lacks, then does the same for the outbox. It waits `pause` before every
// page request and tells its reporter about every step, on the main thread.
//
// The object deletes itself when the run ends; keep Handle() to stop it or
// wait for it. Any failure inside the run (the archive cannot be opened, a
// query fails, ...) ends it with StageError, and the reporter always hears
// MarkFinished before the worker goes away (unless the owner shut it down).
//
// Every id of a run gets an outcome: archived already, stored, or failed
// with a reason. Failed ids and list pages are kept in the run record beside
// the archive, told to the reporter at the end (ShowOutcome) and fetched
// again by the next run, quick or full. An archive that cannot be read or
// written ends the run at once: a run that cannot store never walks on. A
// sign-in that fails (the first, or one after a lapsed session) ends it as
// a site error with the web client's reason (RunOutcome::reason), which the
// run record keeps as the run's outcome (see RunOutcomeKey).
//
// With settings.keepPages, every list and message page response of the run
// (never the sign-in) is appended to the page file beside the archive before
// it is scanned or parsed (see CPageKeeper); a page file that cannot be
// written never fails the run.
#include <memory>
#include <string>

#include "ids/MessageId.h"
#include "mixiLib/IdTextList.h"
#include "mixiLib/PageResult.h"
#include "retrieval/CRetrieveReporter.h"
#include "retrieval/RetrieveSettings.h"
#include "retrieval/RetrieveStage.h"
#include "retrieval/RunOutcome.h"
#include "retrieval/TThread.h"

class CMixi;
class CMixiArchive;
class CRunJournal;
struct CMixiMessage;
struct MessagePageParams;

class TRetrieveMessageFromMixiThread final : public TThread {
 public:
  // A worker that is not created suspended starts its run as soon as the
  // constructor has finished.
  TRetrieveMessageFromMixiThread(bool createSuspended, CRetrieveReporter& reporter, RetrieveSettings settings);

  ~TRetrieveMessageFromMixiThread() override;

  // Only on a suspended worker, before Resume.
  void SetMode(RetrieveMode newMode) { mode = newMode; }

 protected:
  void Execute() override;

 private:
  struct BoxSteps;
  struct BoxTally;
  enum class IdOutcome { Archived, Stored, Failed, Aborted };

  void Run();
  // One box: list walk, retries of earlier failures, message loop. False
  // when the run was stopped on request (MarkFinished has then been
  // reported).
  bool RetrieveBox(CMixi& mixi, CMixiArchive& archive, const BoxSteps& box);
  bool ScanList(CMixi& mixi, CMixiArchive& archive, IdTextList& ids, const BoxSteps& box, bool quick,
                BoxTally& tally);
  void AddRetries(CMixiArchive& archive, IdTextList& ids, const BoxSteps& box);
  // Sets `id` from the list's id text and tells whether the box holds it;
  // an archive that cannot answer ends the run.
  static bool IsArchived(CMixiArchive& archive, const BoxSteps& box, const std::string& idText, MessageId& id);
  bool FetchMessages(CMixi& mixi, CMixiArchive& archive, const IdTextList& ids, const BoxSteps& box,
                     BoxTally& tally);
  IdOutcome StoreMessage(CMixi& mixi, CMixiArchive& archive, const std::wstring& idText, const BoxSteps& box);
  void StoreRecord(CMixiArchive& archive, const MessageId& id, const std::string& idText, const CMixiMessage& record,
                   const BoxSteps& box);
  void NoteMissing(const BoxSteps& box, const std::string& idText, int page, const PageResult& reason);
  void FinishRun();
  // `reason`: a failed sign-in's, kept for the front ends and the run record.
  void FailRun(RunEnd end, const std::string& detail, const PageResult& reason = PageResult());

  void ReportStart();
  void ReportStage(RetrieveStage newStage);
  bool CheckCancel();
  void SynchronizeShowProgress();
  void SynchronizeMarkFinished();

  RetrieveMode mode = ModeFull;
  int listCount = 0;
  int doneCount = 0;
  RetrieveStage stage = StageStart;

  CRetrieveReporter& m_reporter;
  const RetrieveSettings m_settings;
  bool m_bFinishReported = false;
  RunOutcome m_outcome;
  std::unique_ptr<CRunJournal> m_journal;
};
