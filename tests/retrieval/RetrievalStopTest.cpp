// Stopping a run: 中止, closing the dialog, a failing archive, quitting the
// program, and a new start while an earlier run winds down.
#include <gtest/gtest.h>

#include <ostream>

#include <QMetaObject>
#include <filesystem>

#include "tests/retrieval/RetrievalFixture.h"
#include "tests/support/NamedCase.h"

namespace {

using Fault = FakeMixiServer::Fault;

std::string List(Box box, int page) { return FakeMixiServer::ListTarget(box, page); }
std::string ViewTarget(Box box, int n) { return FakeMixiServer::MessageTarget(box, RetrievalFixture::IdOf(n)); }

class RetrievalStopTest : public RetrievalFixture {
 protected:
  // Starts a full run, presses 中止 while `target` is being answered, and
  // closes the dialog once the run has ended. Returns the view right after
  // the press and the one at the end.
  std::pair<DialogView, DialogView> CancelDuring(const std::string& target) {
    DialogView pressed;
    const DialogView last = RunActingAt(target, [&] {
      Button()->click();
      pressed = View();
    });
    return {pressed, last};
  }
};

TEST_F(RetrievalStopTest, CancelDuringTheInboxListScanFetchesNoMessage) {
  site.SetPageSize(10);
  AddMessages(Box::Inbox, 1, 25);
  AddMessages(Box::Outbox, 101, 101);

  const auto [pressed, last] = CancelDuring(List(Box::Inbox, 2));

  EXPECT_EQ(pressed.button, "中止要求中");
  EXPECT_FALSE(pressed.buttonEnabled);
  EXPECT_EQ(last.button, "閉じる");
  EXPECT_TRUE(last.buttonEnabled);
  EXPECT_EQ(last.process, "受信メッセージリスト取得中");  // the stage it stopped in
  EXPECT_EQ(last.progress, "20件");
  EXPECT_TRUE(Targets("/view_message.pl").empty());
  EXPECT_FALSE(Requested(List(Box::Inbox, 3)));
  EXPECT_FALSE(Requested(List(Box::Outbox, 1)));
  EXPECT_TRUE(StoredIds(Box::Inbox).empty());
}

TEST_F(RetrievalStopTest, CancelDuringAMessageLoopEndsAfterTheMessageInFlight) {
  AddMessages(Box::Inbox, 1, 4);
  AddMessages(Box::Outbox, 101, 101);

  const auto [pressed, last] = CancelDuring(ViewTarget(Box::Inbox, 3));  // the second id

  EXPECT_EQ(pressed.button, "中止要求中");
  EXPECT_EQ(last.button, "閉じる");
  EXPECT_EQ(last.process, "受信メッセージ取得中");
  EXPECT_EQ(last.progress, "2 / 4件取得");
  EXPECT_EQ(StoredIds(Box::Inbox), (std::set<std::string>{IdOf(4), IdOf(3)}));
  EXPECT_FALSE(Requested(ViewTarget(Box::Inbox, 2)));
  EXPECT_FALSE(Requested(List(Box::Outbox, 1)));

  // The rest comes with the next run.
  RunToEnd();
  EXPECT_EQ(StoredIds(Box::Inbox).size(), 4u);
  EXPECT_EQ(StoredIds(Box::Outbox).size(), 1u);
}

TEST_F(RetrievalStopTest, CancelBeforeTheFirstReportStillStopsTheRun) {
  AddMessages(Box::Inbox, 1, 3);
  AddMessages(Box::Outbox, 101, 101);
  // Queued ahead of the worker's first report: 中止 finds the run not yet
  // running, so the dialog just closes; the run must not go on unseen.
  QMetaObject::invokeMethod(
      form.get(), [this] { Button()->click(); }, Qt::QueuedConnection);
  form->StartRetrieve();
  EXPECT_FALSE(form->isVisible());
  WaitForRunEnd();
  EXPECT_TRUE(Targets("/view_message.pl").empty());
  EXPECT_FALSE(Requested(List(Box::Outbox, 1)));
}

// The archive cannot be opened when the run starts, or stops being openable
// in the middle of it: the run ends with the error text, the dialog can be
// closed, and the program carries on (the next run works again).
struct ArchiveLoss : testcases::NamedCase {
  bool midRun;
};


class ArchiveLossTest : public RetrievalFixture, public ::testing::WithParamInterface<ArchiveLoss> {};

TEST_P(ArchiveLossTest, TheRunEndsWithTheErrorText) {
  const std::filesystem::path folder = dir.path() / "archive";
  archive = folder / "mixi_001.db";
  UseSettings(Settings());
  AddMessages(Box::Inbox, 1, 3);
  AddMessages(Box::Outbox, 101, 101);

  DialogView last;
  if (GetParam().midRun) {
    std::filesystem::create_directories(folder);
    last = RunActingAt(ViewTarget(Box::Inbox, 3), [&] { std::filesystem::remove_all(folder); });
  } else {
    WhileModal([&] { return form->StartRetrieve(); }, CloseWhenFinished(&last));
    EXPECT_TRUE(site.Targets().empty());  // not even the sign-in
  }
  WaitForRunEnd();

  EXPECT_EQ(last.process, "メッセージ取得中にエラーが発生しました。");
  EXPECT_EQ(last.button, "閉じる");
  EXPECT_TRUE(last.buttonEnabled);
  EXPECT_FALSE(Requested(ViewTarget(Box::Inbox, 2)));
  EXPECT_FALSE(Requested(List(Box::Outbox, 1)));

  std::filesystem::create_directories(folder);
  EXPECT_EQ(RunToEnd().process, "メッセージ取得終了");
  EXPECT_EQ(StoredIds(Box::Inbox).size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(When, ArchiveLossTest,
                         ::testing::Values(ArchiveLoss{"AtStart", false}, ArchiveLoss{"MidRun", true}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(RetrievalStopTest, AStartWhileAnEarlierRunWindsDownWaitsForItsEnd) {
  AddMessages(Box::Inbox, 1, 3);
  AddMessages(Box::Outbox, 101, 101);
  const std::string stuck = ViewTarget(Box::Inbox, 2);
  site.SetFault(stuck, Fault::Silent, 1);  // never answered: the server holds it to the end
  WhileModal([&] { return form->StartRetrieve(); },
             [&] {
               if (!Requested(stuck)) return false;
               form->close();  // closed mid-run: the run is asked to stop
               return true;
             });
  const TThreadHandle first = form->CurrentRun();
  EXPECT_FALSE(first.Ended());

  const DialogView last = RunToEnd();

  EXPECT_TRUE(first.Ended());
  EXPECT_EQ(last.process, "メッセージ取得終了");
  // The first run made no request after its stuck one; the second began
  // after it and fetched only what the first had not stored.
  EXPECT_EQ(site.Targets(),
            (std::vector<std::string>{FakeMixiServer::kLoginTarget, List(Box::Inbox, 1), ViewTarget(Box::Inbox, 3), stuck,
                                      FakeMixiServer::kLoginTarget, List(Box::Inbox, 1), ViewTarget(Box::Inbox, 2),
                                      ViewTarget(Box::Inbox, 1), List(Box::Outbox, 1), ViewTarget(Box::Outbox, 101)}));
  EXPECT_EQ(StoredIds(Box::Inbox).size(), 3u);
}

// Quitting the program while a run waits for a page that never comes, or in
// the middle of a long pause: the program's exit destroys the dialog, which
// must stop the run and return promptly, with nothing half-stored.
struct QuitCase : testcases::NamedCase {
  bool stuckTransfer;
};


class QuitTest : public RetrievalFixture, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(QuitTest, TheRunStopsAndTheDialogGoesAwayCleanly) {
  AddMessages(Box::Inbox, 1, 3);
  std::string freezeAt;
  if (GetParam().stuckTransfer) {
    freezeAt = ViewTarget(Box::Inbox, 2);
    site.SetFault(freezeAt, Fault::Silent);  // never released
  } else {
    UseSettings(Settings(std::chrono::hours(1)));
    freezeAt = FakeMixiServer::kLoginTarget;  // then the pause before list page 1
  }
  WhileModal([&] { return form->StartRetrieve(); },
             [&] {
               if (!Requested(freezeAt)) return false;
               form->close();
               return true;
             });
  const TThreadHandle run = form->CurrentRun();
  const auto start = std::chrono::steady_clock::now();
  form.reset();  // what the program's exit does
  const auto took = std::chrono::steady_clock::now() - start;

  EXPECT_TRUE(run.Ended());
  // Without the stop the dialog would wait for the server (held until the
  // test ends) or for the hour-long pause.
  EXPECT_LT(took, std::chrono::seconds(10));
  // Message 3 came before the stuck one and is whole; nothing else is stored.
  const std::vector<StoredMessage> stored = Stored(Box::Inbox);
  ASSERT_EQ(stored.size(), GetParam().stuckTransfer ? 1u : 0u);
  for (const StoredMessage& row : stored) {
    EXPECT_EQ(row.id, IdOf(3));
    EXPECT_EQ(row.title, MakeMessage(3).title);
    EXPECT_NE(row.body.find(MakeMessage(3).bodyLines[1]), std::string::npos);
  }
  EXPECT_FALSE(Requested(List(Box::Outbox, 1)));
}

INSTANTIATE_TEST_SUITE_P(During, QuitTest,
                         ::testing::Values(QuitCase{"StuckTransfer", true}, QuitCase{"LongPause", false}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
