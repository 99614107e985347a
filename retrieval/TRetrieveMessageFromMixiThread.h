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
#include <string>

#include "mixiLib/ListPageScan.h"
#include "retrieval/CRetrieveReporter.h"
#include "retrieval/RetrieveSettings.h"
#include "retrieval/RetrieveStage.h"
#include "retrieval/TThread.h"

class CMixi;
class CMixiArchive;
struct MessagePageParams;

class TRetrieveMessageFromMixiThread final : public TThread {
 public:
  // A worker that is not created suspended starts its run as soon as the
  // constructor has finished.
  TRetrieveMessageFromMixiThread(bool createSuspended, CRetrieveReporter& reporter, RetrieveSettings settings);

  // Only on a suspended worker, before Resume.
  void SetMode(RetrieveMode newMode) { mode = newMode; }

 protected:
  void Execute() override;

 private:
  struct BoxSteps;

  void Run();
  // One box: list scan, then message loop. False when the run was stopped
  // on request (MarkFinished has then been reported).
  bool RetrieveBox(CMixi& mixi, CMixiArchive& archive, IdTextList& ids, const BoxSteps& box);
  bool ScanList(CMixi& mixi, CMixiArchive& archive, IdTextList& ids, const BoxSteps& box);
  bool FetchMessages(CMixi& mixi, CMixiArchive& archive, const IdTextList& ids, const BoxSteps& box);
  void StoreMessage(CMixi& mixi, CMixiArchive& archive, const std::wstring& idText, const BoxSteps& box);
  void FailRun();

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
};
