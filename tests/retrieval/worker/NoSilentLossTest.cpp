// Every id of a run is archived, or known as missing, shown and fetched
// again: lapsed sessions, failing pages, archive errors, cancelled runs.
#include <sqlite3.h>

#include <algorithm>
#include <memory>

#include "store/CMixiArchive.h"
#include "tests/retrieval/worker/WorkerFixture.h"

namespace {

using Fault = FakeMixiServer::Fault;

// Concatenates in order and keeps duplicates, so an id fetched twice shows up in comparisons.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Maps message numbers to view targets in the order given.
std::vector<std::string> Views(Box box, std::initializer_list<int> numbers) {
  std::vector<std::string> targets;
  for (int n : numbers) targets.push_back(View(box, n));
  return targets;
}

// Opens the run record whose file name is derived from the archive path; the caller owns the
// returned record.
std::unique_ptr<CRunRecord> Record(const std::filesystem::path& archive) {
  auto record = std::make_unique<CRunRecord>(CRunRecord::FileNameFor(archive.wstring()));
  record->open();
  return record;
}

// Gathers the idText of every failed entry for the box into a set, so order and repeats do not
// affect comparisons.
std::set<std::string> FailedIdsOf(const std::filesystem::path& archive, const std::string& box) {
  std::set<std::string> ids;
  CRunRecord record(CRunRecord::FileNameFor(archive.wstring()));
  record.open();
  for (const auto& failed : record.failedIds(box)) ids.insert(failed.idText);
  return ids;
}

// Runs SQL on the archive through a connection of the test's own.
void Execute(const std::filesystem::path& file, const char* sql) {
  sqlite3* db = nullptr;
  // An ASSERT failure here returns only from Execute, not from the calling test, which goes on.
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  // The connection is closed even after a failed exec, so it holds no lock on the archive when the
  // test continues.
  sqlite3_close(db);
}

using NoSilentLossTest = WorkerFixture;

TEST_F(NoSilentLossTest, AMessageFromAUserWhoLeftIsArchivedUnderUserZero) {
  AddMessages(Box::Inbox, 1, 2);
  FakeMixiServer::Message departed = MakeMessage(3);
  // User id 0 with this nickname must still be archived, as user 0, rather than be skipped or
  // recorded as failed.
  departed.userId = 0;
  departed.nickname = "(退会したユーザー)";
  site.AddMessage(Box::Inbox, departed);

  Run();

  EXPECT_EQ(reporter.lastStage, StageFinished);
  EXPECT_EQ(reporter.LastStageText(), "メッセージ取得終了");
  EXPECT_EQ(ListedIds(Box::Inbox), IdsOf(1, 3));  // the window lists it
  CMixiArchive store(archive.wstring());
  EXPECT_EQ(store.probeUser(0), Presence::Present);
  EXPECT_TRUE(FailedIdsOf(archive, "inbox").empty());
  // A second run finds it archived and asks for no message page.
  site.ClearRequests();
  Run();
  // Archived under user 0, the message counts as present, so the second run requests no message
  // page.
  EXPECT_EQ(Count("/view_message.pl"), 0);
}

TEST_F(NoSilentLossTest, ALapsedSessionSignsInOnceMoreAndLosesNothing) {
  // Four per page puts ids 6..3 on page 1 and 2..1 on page 2.
  site.SetPageSize(4);
  AddMessages(Box::Inbox, 1, 6);
  AddMessages(Box::Outbox, 101, 101);
  bool expired = false;

  Run(false, [&](RecordingReporter& r, TThreadHandle&) {
    // The callback runs on each report; the flag makes the sessions expire exactly once, after two
    // inbox messages are done.
    if (!expired && r.lastStage == StageInboxMessages && r.lastDone == 2) {
      site.ExpireSessions();  // the site drops the sign-in mid-inbox
      expired = true;
    }
  });

  ASSERT_TRUE(expired);
  EXPECT_EQ(reporter.LastStageText(), "メッセージ取得終了");
  EXPECT_EQ(ListedIds(Box::Inbox), IdsOf(1, 6));
  EXPECT_EQ(ListedIds(Box::Outbox), IdsOf(101, 101));
  // Two sign-ins, the start and one after the lapse, with nothing reported missing.
  EXPECT_EQ(site.CountRequests(Login()), 2);
  EXPECT_TRUE(reporter.outcome.missing.empty());
}

TEST_F(NoSilentLossTest, ASignInRefusedAfterALapseEndsTheRunInTheErrorStage) {
  AddMessages(Box::Inbox, 1, 4);
  bool expired = false;

  Run(false, [&](RecordingReporter& r, TThreadHandle&) {
    if (!expired && r.lastStage == StageInboxMessages && r.lastDone == 1) {
      site.ExpireSessions();
      // New credentials on the site make the second sign-in fail, which ends the run as a site
      // error before the outbox is listed.
      site.SetCredentials("me@example.com", "changed on the site");
      expired = true;
    }
  });

  EXPECT_EQ(reporter.lastStage, StageError);
  EXPECT_EQ(reporter.LastStageText(), "メッセージ取得中にエラーが発生しました。");
  EXPECT_EQ(reporter.outcome.end, RunEnd::SiteError);
  EXPECT_EQ(reporter.outcome.reason.reason, FailureReason::SignInRefused);
  EXPECT_EQ(Record(archive)->lastRuns(1).at(0).outcome, "sign-in-refused");
  EXPECT_EQ(site.CountRequests(Login()), 2);
  EXPECT_EQ(Count(List(Box::Outbox, 1)), 0);
}

TEST_F(NoSilentLossTest, FailedMessagePagesAreShownRecordedAndFetchedByTheNextQuickRun) {
  AddMessages(Box::Inbox, 1, 3);
  AddMessages(Box::Outbox, 101, 101);
  site.SetFault(View(Box::Inbox, 1), Fault::Status500);
  site.SetFault(View(Box::Inbox, 3), Fault::CloseMidResponse);
  // Three different faults, each on one id; all three end up counted as missing and recorded per
  // box.
  site.SetFault(View(Box::Outbox, 101), Fault::Huge);

  Run();

  EXPECT_EQ(reporter.lastStage, StageFinished);
  EXPECT_EQ(reporter.LastStageText(), "メッセージ取得終了（未取得 3件）");
  EXPECT_EQ(ListedIds(Box::Inbox), IdsOf(2, 2));
  EXPECT_EQ(FailedIdsOf(archive, "inbox"), (std::set<std::string>{IdOf(1), IdOf(3)}));
  EXPECT_EQ(FailedIdsOf(archive, "outbox"), IdsOf(101, 101));
  const auto inboxFailures = Record(archive)->failedIds("inbox");
  const auto status500 = std::find_if(inboxFailures.begin(), inboxFailures.end(),
                                      [&](const auto& f) { return f.idText == IdOf(1); });
  ASSERT_NE(status500, inboxFailures.end());
  EXPECT_EQ(status500->reason, "http-status");
  EXPECT_EQ(status500->detail, "500");
  // The record keeps why id 1 failed: reason http-status, detail 500, and one attempt.
  EXPECT_EQ(status500->attempts, 1);

  // New mail arrived meanwhile; the quick run fetches it and exactly the
  // missing ones, once each.
  site.ClearFaults();
  AddMessages(Box::Inbox, 4, 4);
  site.ClearRequests();
  Run(/*quick=*/true);

  EXPECT_EQ(reporter.LastStageText(), "メッセージ取得終了");
  // Id 2 is already archived, so the quick run fetches new id 4 and the failed ids 3 and 1, once
  // each.
  EXPECT_EQ(site.Targets(), Join({{Login(), List(Box::Inbox, 1)},
                                  Views(Box::Inbox, {4, 3, 1}),
                                  {List(Box::Outbox, 1)},
                                  Views(Box::Outbox, {101})}));
  EXPECT_EQ(ListedIds(Box::Inbox), IdsOf(1, 4));
  EXPECT_EQ(ListedIds(Box::Outbox), IdsOf(101, 101));
  EXPECT_TRUE(Record(archive)->failedIds("").empty());
}

TEST_F(NoSilentLossTest, AFailedIdNoLongerListedIsStillFetchedAgain) {
  // Two per page puts ids 5 4 on page 1, 3 2 on page 2 and 1 on page 3; id 1 fails on the first
  // run.
  site.SetPageSize(2);
  AddMessages(Box::Inbox, 1, 5);
  site.SetFault(View(Box::Inbox, 1), Fault::Status500);
  Run();
  ASSERT_EQ(FailedIdsOf(archive, "inbox"), IdsOf(1, 1));

  // One new message: a quick run stops on page 1 and never lists id 1.
  site.ClearFaults();
  AddMessages(Box::Inbox, 6, 6);
  site.ClearRequests();
  bool countedRetry = false;
  Run(/*quick=*/true, [&](RecordingReporter& r, TThreadHandle&) {
    // At the first inbox-message report the count must be 2: new id 6 plus id 1, which comes only
    // from the failure record.
    if (r.lastStage == StageInboxMessages && r.lastDone == 0) countedRetry = r.lastList == 2;
  });

  EXPECT_TRUE(countedRetry) << "the dialog's count includes the retried id";
  // New id 6 is fetched first and retried id 1 after it, even though the quick run never lists
  // page 2 or 3.
  EXPECT_EQ(Targets("/view_message.pl"), Views(Box::Inbox, {6, 1}));
  EXPECT_EQ(Count(List(Box::Inbox, 2)), 0);
  EXPECT_EQ(ListedIds(Box::Inbox), IdsOf(1, 6));
}

TEST_F(NoSilentLossTest, AFailedListPageIsShownAndTheNextQuickRunWalksPastIt) {
  site.SetPageSize(3);
  AddMessages(Box::Inbox, 1, 8);  // pages: 8 7 6 | 5 4 3 | 2 1
  // The fault counts once, so page 2 fails on the first run only; the walk stops there and ids
  // 6..8 are stored.
  site.SetFault(List(Box::Inbox, 2), Fault::Status500, 1);

  Run();

  EXPECT_EQ(reporter.LastStageText(), "メッセージ取得終了（未取得 0件、一覧 1頁）");
  EXPECT_EQ(ListedIds(Box::Inbox), IdsOf(6, 8));
  ASSERT_EQ(reporter.outcome.missing.size(), 1u);
  EXPECT_EQ(reporter.outcome.missing[0].page, 2);
  EXPECT_EQ(reporter.outcome.missing[0].reason.reason, FailureReason::HttpStatus);

  // The walk was cut: the quick run does not stop at the newest archived id.
  site.ClearRequests();
  Run(/*quick=*/true);

  EXPECT_EQ(reporter.LastStageText(), "メッセージ取得終了");
  EXPECT_EQ(ListedIds(Box::Inbox), IdsOf(1, 8));
  // Because the walk was cut, the quick run lists all three inbox pages despite finding id 8
  // archived, then outbox page 1.
  EXPECT_EQ(Targets("/list_message.pl?page=").size(), 4u);  // inbox 1..3, outbox 1
  EXPECT_EQ(Targets("/view_message.pl"), Views(Box::Inbox, {5, 4, 3, 2, 1}));
}

TEST_F(NoSilentLossTest, ACancelledRunIsCompletedByTheNextQuickRun) {
  site.SetPageSize(4);
  AddMessages(Box::Inbox, 1, 10);
  // Four per page gives 10..7, 6..3 and 2..1; terminating after three messages leaves ids 10, 9
  // and 8 stored.
  Run(false, [](RecordingReporter& r, TThreadHandle& run) {
    if (r.lastStage == StageInboxMessages && r.lastDone == 3) run.Terminate();
  });
  ASSERT_EQ(reporter.lastStage, StageInboxMessages);
  EXPECT_FALSE(reporter.sawOutcome);  // a stop on request says nothing missing
  EXPECT_EQ(ListedIds(Box::Inbox), IdsOf(8, 10));

  site.ClearRequests();
  Run(/*quick=*/true);

  EXPECT_EQ(reporter.LastStageText(), "メッセージ取得終了");
  EXPECT_EQ(ListedIds(Box::Inbox), IdsOf(1, 10));
  // The quick run reaches page 3 once to fetch ids 2 and 1.
  EXPECT_EQ(Count(List(Box::Inbox, 3)), 1);
}

TEST_F(NoSilentLossTest, AFailedUserInsertStoresNoMessageAndEndsTheRun) {
  AddMessages(Box::Inbox, 1, 2);
  Run();  // creates the archive with users 201 and 202
  FakeMixiServer::Message stranger = MakeMessage(3);
  stranger.userId = 999;
  site.AddMessage(Box::Inbox, stranger);
  // Made through a second connection, this trigger makes every insert into mixi_users abort, so
  // the new user 999 cannot be stored.
  Execute(archive, "CREATE TRIGGER refuse_users BEFORE INSERT ON mixi_users BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  site.ClearRequests();

  Run();

  EXPECT_EQ(reporter.lastStage, StageError);
  EXPECT_EQ(reporter.outcome.end, RunEnd::ArchiveError);
  CMixiArchive store(archive.wstring());
  MessageId id = GUID_NULL;
  MessageIdFromString(IdOf(3), id);
  // The message itself must be absent, not stored without its user, and its id is recorded as
  // failed instead.
  EXPECT_EQ(store.probeInboxMessage(id), Presence::Absent);
  EXPECT_EQ(ListedIds(Box::Inbox), IdsOf(1, 2));
  EXPECT_EQ(FailedIdsOf(archive, "inbox"), IdsOf(3, 3));
  EXPECT_EQ(Record(archive)->lastRuns(1).at(0).outcome, "archive-error");
  // After this archive error the outbox is never listed.
  EXPECT_EQ(Count(List(Box::Outbox, 1)), 0);  // a run that cannot write never walks on
}

TEST_F(NoSilentLossTest, AnArchiveLockedPastTheWaitEndsTheRunBeforeAnyMessagePage) {
  AddMessages(Box::Inbox, 1, 2);
  sqlite3* holder = nullptr;
  Run(false, [&](RecordingReporter& r, TThreadHandle&) {
    // On the first inbox-list report a second connection takes an exclusive transaction and keeps
    // it until Run returns; the null check makes it open only once.
    if (holder == nullptr && r.lastStage == StageInboxList) {
      ASSERT_EQ(sqlite3_open(archive.c_str(), &holder), SQLITE_OK);
      ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
    }
  });
  // Closing the connection rolls back its open transaction and releases the lock.
  sqlite3_close(holder);

  EXPECT_EQ(reporter.lastStage, StageError);
  EXPECT_EQ(reporter.outcome.end, RunEnd::ArchiveError);
  // The worker gives up waiting for the lock and ends with an error whose detail mentions
  // "locked", before any message page is requested.
  EXPECT_NE(reporter.outcome.detail.find("locked"), std::string::npos) << reporter.outcome.detail;
  EXPECT_EQ(Count("/view_message.pl"), 0);
}

TEST_F(NoSilentLossTest, ARunRecordThatCannotBeWrittenChangesNothingOfTheRun) {
  AddMessages(Box::Inbox, 1, 3);
  site.SetFault(View(Box::Inbox, 2), Fault::Status500);
  // A directory at the run record's path means no record file can be created; the run's own result
  // must be unchanged.
  std::filesystem::create_directory(CRunRecord::FileNameFor(archive.wstring()));  // no file can go there

  Run();

  EXPECT_EQ(reporter.lastStage, StageFinished);
  EXPECT_EQ(reporter.LastStageText(), "メッセージ取得終了（未取得 1件）");
  EXPECT_EQ(ListedIds(Box::Inbox), (std::set<std::string>{IdOf(1), IdOf(3)}));
}

// A first list page without links is an empty box only when the box was
// empty before too; after a box that held messages it may be a strange page,
// so the next quick run walks the whole list again.
TEST_F(NoSilentLossTest, AnEmptyFirstPageAfterABoxWithMessagesCutsTheWalk) {
  AddMessages(Box::Inbox, 1, 2);
  Run();
  // A full run that reaches the end of the list records its walk as Complete.
  ASSERT_EQ(Record(archive)->lastBoxRun("inbox")->walk, CRunRecord::WalkEnd::Complete);
  Run(/*quick=*/true);  // nothing new: stops at the newest archived id
  EXPECT_EQ(Record(archive)->lastBoxRun("inbox")->walk, CRunRecord::WalkEnd::ReachedArchived);

  // The box becomes empty on the site; the empty first page after a box that held messages is
  // recorded as Cut, not as a finished walk.
  site.SetMessages(Box::Inbox, {});
  Run();
  EXPECT_EQ(Record(archive)->lastBoxRun("inbox")->walk, CRunRecord::WalkEnd::Cut);
  EXPECT_EQ(reporter.LastStageText(), "メッセージ取得終了");
  EXPECT_EQ(ListedIds(Box::Inbox), IdsOf(1, 2));  // never deleted here
}

}  // namespace
