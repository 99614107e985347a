// The progress dialog says why a run failed, in Japanese, under the error
// stage text, and gives the keyboard back to its button after 中止.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <ostream>

#include "retrieval/RunFailureLine.h"
#include "store/CMixiArchive.h"
#include "tests/mixiLib/MixiTestSupport.h"
#include "tests/retrieval/RetrievalFixture.h"
#include "tests/support/NamedCase.h"
#include "tests/support/NobodysFileAccess.h"

namespace {

namespace fs = std::filesystem;

class RetrievalFailureTest;

struct FailureCase : testcases::NamedCase {
  // Sets the failure up; may start acting as nobody for the run's thread.
  void (*arrange)(RetrievalFailureTest& test, RetrieveSettings& settings, std::unique_ptr<NobodysFileAccess>& nobody);
  // The whole line under the stage text (its tool tip when it is too wide).
  std::string (*expectedLine)();
};

class RetrievalFailureTest : public RetrievalFixture, public ::testing::WithParamInterface<FailureCase> {
 public:
  void Account(const std::string& password) { UseAccount(kEmail, password); }
  const TempDir& Folder() const { return dir; }
  const fs::path& Archive() const { return archive; }
};

const FailureCase kCases[] = {
    {{"WrongPassword"},
     [](RetrievalFailureTest& test, RetrieveSettings&, std::unique_ptr<NobodysFileAccess>&) {
       test.Account("wrong password");
     },
     [] { return std::string("ログインできません（メールアドレスかパスワードが違います）"); }},
    {{"NoServer"},
     [](RetrievalFailureTest&, RetrieveSettings& settings, std::unique_ptr<NobodysFileAccess>&) {
       settings.port = mixitest::DeadLoopbackPort();
     },
     [] { return std::string("127.0.0.1 に接続できません（"); }},  // then the transport's own text
    {{"ReadOnlyArchive"},
     [](RetrievalFailureTest& test, RetrieveSettings&, std::unique_ptr<NobodysFileAccess>& nobody) {
       ASSERT_TRUE(CMixiArchive(test.Archive().wstring()).open());
       fs::permissions(test.Archive(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
       // The run record and the page file beside the archive stay writable.
       fs::permissions(test.Folder().path(), fs::perms::all);
       nobody = std::make_unique<NobodysFileAccess>();  // the run's thread inherits it
     },
     [] { return std::string("アーカイブに書き込めません（attempt to write a readonly database）"); }},
};

TEST_P(RetrievalFailureTest, TheLineUnderTheStageTextSaysWhy) {
  AddMessages(Box::Inbox, 1, 2);
  RetrieveSettings settings = Settings();
  std::unique_ptr<NobodysFileAccess> nobody;
  GetParam().arrange(*this, settings, nobody);
  ASSERT_NE(settings.port, 0) << "no free loopback port";
  UseSettings(settings);

  DialogView last;
  std::string line;
  const auto closeWhenFinished = CloseWhenFinished(&last);
  WhileModal([&] { return form->StartRetrieve(); },
             [&] {
               if (nobody) nobody.reset();  // the run has its thread: this one is root again
               line = ToUtf8(form->findChild<QLabel*>("Progress_Label")->toolTip());
               return closeWhenFinished();
             });
  WaitForRunEnd();

  EXPECT_EQ(last.process, "メッセージ取得中にエラーが発生しました。");
  EXPECT_EQ(last.button, "閉じる");
  const std::string expected = GetParam().expectedLine();
  EXPECT_EQ(line.substr(0, expected.size()), expected) << line;
  // The label shows the line on up to two lines, cut with an ellipsis where
  // it is too long.
  std::string shown = last.progress;
  std::erase(shown, '\n');
  const std::string ellipsis = "…";
  if (shown.ends_with(ellipsis)) shown.resize(shown.size() - ellipsis.size());
  EXPECT_EQ(line.substr(0, shown.size()), shown) << last.progress;
  EXPECT_LE(std::count(last.progress.begin(), last.progress.end(), '\n'), 1) << last.progress;
  EXPECT_TRUE(StoredIds(Box::Inbox).empty());
}

INSTANTIATE_TEST_SUITE_P(Reasons, RetrievalFailureTest, ::testing::ValuesIn(kCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// The reason takes the place of the counts and their bar until the next run
// counts again.
TEST_F(RetrievalFixture, ANewRunAfterAFailureShowsItsCountsAgain) {
  AddMessages(Box::Inbox, 1, 2);
  UseAccount(kEmail, "wrong password");
  const auto* bar = form->findChild<QProgressBar*>("Progress_ProgressBar");
  EXPECT_EQ(RunToEnd().process, "メッセージ取得中にエラーが発生しました。");
  EXPECT_TRUE(bar->isHidden());  // hidden by the dialog, not only with it

  UseAccount(kEmail, kPassword);
  bool barSeen = false;
  DialogView last;
  const auto closeWhenFinished = CloseWhenFinished(&last);
  WhileModal([&] { return form->StartRetrieve(); },
             [&] {
               barSeen = bar->isVisible();
               return closeWhenFinished();
             });
  WaitForRunEnd();
  EXPECT_TRUE(barSeen);
  EXPECT_EQ(last.progress, "0 / 0件取得");  // the outbox's count, the last one shown
  EXPECT_TRUE(form->findChild<QLabel*>("Progress_Label")->toolTip().isEmpty());
}

// The reasons the dialog words but the loopback site cannot easily cause.
TEST(RunFailureLine, WordsEveryEndOfARun) {
  struct Row {
    RunEnd end;
    FailureReason reason;
    const char* detail;
    const char* line;
  };
  const Row rows[] = {
      {RunEnd::Finished, FailureReason::None, "", ""},
      {RunEnd::Cancelled, FailureReason::None, "", ""},
      {RunEnd::SiteError, FailureReason::SignInUnexpected, "HTTP status 500", "予期しないページが返されました"},
      {RunEnd::SiteError, FailureReason::SiteUnreachable, "mixi.jp: Could not resolve host: mixi.jp",
       "mixi.jp に接続できません（Could not resolve host: mixi.jp）"},
      {RunEnd::ArchiveError, FailureReason::None, "database is locked", "アーカイブに書き込めません（database is locked）"},
      {RunEnd::OtherError, FailureReason::None, "no page decoder", "予期しないエラーです（no page decoder）"},
  };
  for (const Row& row : rows) {
    RunOutcome outcome;
    outcome.end = row.end;
    outcome.reason = PageResult{row.reason, row.reason == FailureReason::None ? "" : row.detail};
    if (row.reason == FailureReason::None) outcome.detail = row.detail;
    EXPECT_EQ(QString::fromStdWString(RunFailureLine(outcome)).toStdString(), row.line) << row.detail;
  }
}

// 中止 pressed with the keyboard disables the button, which loses the focus;
// once the run has stopped, the button takes it back, so Space closes.
TEST_F(RetrievalFixture, AfterCancelByKeyboardTheButtonHasTheKeyboardAgain) {
  AddMessages(Box::Inbox, 1, 3);
  site.SetFault(FakeMixiServer::MessageTarget(Box::Inbox, IdOf(2)), FakeMixiServer::Fault::Silent, 1);
  bool pressed = false;
  bool focusAfterPress = true;
  QWidget* focusAtEnd = nullptr;
  bool closedBySpace = false;
  WhileModal([&] { return form->StartRetrieve(); },
             [&] {
               if (!pressed) {
                 if (!Requested(FakeMixiServer::MessageTarget(Box::Inbox, IdOf(2)))) return false;
                 Button()->setFocus();
                 QTest::keyClick(Button(), Qt::Key_Space);
                 focusAfterPress = Button()->hasFocus();
                 pressed = true;
                 site.ReleaseSilent();
                 return false;
               }
               if (ToUtf8(Button()->text()) != "閉じる") return false;
               focusAtEnd = QApplication::focusWidget();
               if (focusAtEnd == Button()) QTest::keyClick(focusAtEnd, Qt::Key_Space);
               closedBySpace = !form->isVisible();
               if (!closedBySpace) Button()->click();  // the keyboard could not close it
               return true;
             });
  WaitForRunEnd();

  EXPECT_FALSE(focusAfterPress);  // the disabled button let the focus go
  EXPECT_EQ(focusAtEnd, Button());
  EXPECT_TRUE(closedBySpace);
}

}  // namespace
