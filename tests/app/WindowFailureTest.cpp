// The main window never traps the user or hides a failure: an error box
// closed by Enter does not come back, a delete that did not run says why,
// archive errors name the file, and a refilled list starts at its top.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>
#include <cstdio>
#include <cwchar>
#include <filesystem>

#include "app/CApplicationForms.h"
#include "app/TMessageDiary_Form.h"
#include "app/TMessageListModel.h"
#include "store/CMixiArchive.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/NobodysFileAccess.h"

namespace {

namespace fs = std::filesystem;

// Message `n` of a box: a distinct id and a date that grows with n.
TestMessage Numbered(int n, int box) {
  char hex[33];
  std::snprintf(hex, sizeof hex, "%08x%024x", box, n);
  wchar_t date[32];
  std::swprintf(date, 32, L"2010/01/%02d %02d:00", 1 + n / 24, n % 24);
  return {hex, 1, L"さくら", L"件名 " + std::to_wstring(n), date, L"本文 " + std::to_wstring(n)};
}

// SQLite's text for a file that is no database, after the archive's full path.
std::string NotADatabaseText() { return fs::absolute("mixi_001.db").string() + ": file is not a database"; }

class WindowFailureTest : public FormsTest {
 protected:
  TMessageDiary_Form& form() { return *MessageDiary_Form; }
  QTreeView& list() { return *form().MessageDiray_ListView; }
  int rows() { return list().model()->rowCount(); }
  QString title(int row) { return list().model()->index(row, TMessageListModel::TitleColumn).data().toString(); }

  void FillBoxes(int perBox) {
    for (int n = 1; n <= perBox; ++n) {
      AddInbox(Numbered(n, 1));
      AddOutbox(Numbered(n, 2));
    }
  }
  void ClickRow(int row) {
    const QRect rect = list().visualRect(list().model()->index(row, 1));
    QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, rect.center());
  }
  // The row at the top of the list's visible area.
  int TopVisibleRow() { return list().indexAt(QPoint(4, 4)).row(); }
  void ScrollToBottom() {
    list().scrollToBottom();
    QApplication::processEvents();
    ASSERT_GT(TopVisibleRow(), 0) << "the list is too short to scroll";
  }
};

// Enter on the error box's OK closes the box on the press; the release lands
// in the filter box, which must not filter (and fail) again.
TEST_F(WindowFailureTest, EnterOnTheErrorBoxClosesItForGood) {
  WriteFile("mixi_001.db", std::string(4096, 'x'));  // no longer a database
  ActivateMainWindow();
  form().FindText_Edit->setFocus();
  ModalDriver driver;
  driver.Then([](QWidget* box) { QTest::keyPress(box, Qt::Key_Return); });

  QTest::keyClick(form().FindText_Edit, Qt::Key_Return);
  ASSERT_EQ(driver.seen().size(), 1u);
  // The window system hands the release of the box's Enter to the control
  // that has the keyboard again.
  QTest::keyRelease(form().FindText_Edit, Qt::Key_Return);
  QTest::qWait(50);  // the driver would close a second box and note it

  ASSERT_EQ(driver.seen().size(), 1u);
  EXPECT_EQ(driver.seen()[0].text.toStdString(), NotADatabaseText());

  // Enter pressed and released in the filter box still filters.
  std::filesystem::remove("mixi_001.db");
  AddInbox(Numbered(1, 1));
  QTest::keyClick(form().FindText_Edit, Qt::Key_Return);
  EXPECT_EQ(rows(), 1);
}

// The Delete key's release after a press elsewhere does nothing either.
TEST_F(WindowFailureTest, AKeyReleasedWithoutItsPressInTheListDoesNothing) {
  FillBoxes(2);
  form().MessageOpenInbox->trigger();
  ClickRow(0);
  QTest::keyPress(form().FindText_Edit, Qt::Key_Delete);
  QTest::keyRelease(&list(), Qt::Key_Delete);
  EXPECT_EQ(rows(), 2);
  QTest::keyClick(&list(), Qt::Key_Delete);
  EXPECT_EQ(rows(), 1);
}

TEST_F(WindowFailureTest, ADeleteThatDidNotRunSaysWhyAndKeepsTheRow) {
  FillBoxes(2);
  form().MessageOpenInbox->trigger();
  ClickRow(0);
  const QString kept = title(0);
  using fs::perms;
  fs::permissions("mixi_001.db", perms::owner_read | perms::group_read | perms::others_read);
  fs::permissions(".", perms::others_exec, fs::perm_options::add);  // nobody reaches the file

  ModalDriver driver;
  driver.Then(PressOk);
  {
    NobodysFileAccess readOnly;
    QTest::keyClick(&list(), Qt::Key_Delete);
  }

  ASSERT_EQ(driver.seen().size(), 1u);
  EXPECT_EQ(driver.seen()[0].title, QStringLiteral("Pavoke"));
  EXPECT_EQ(driver.seen()[0].text.toStdString(), "メッセージを削除できませんでした。\n" +
                                                     fs::absolute("mixi_001.db").string() +
                                                     ": attempt to write a readonly database");
  EXPECT_EQ(rows(), 2);
  EXPECT_EQ(title(0), kept);
  EXPECT_EQ(form().MessageIds.size(), 2u);
  EXPECT_TRUE(CMixiArchive().inboxMessageExists(**form().MessageIds.begin()));
}

TEST_F(WindowFailureTest, ADeleteOfAMessageAnotherProgramDeletedSaysSo) {
  FillBoxes(1);
  form().MessageOpenOutbox->trigger();
  ClickRow(0);
  ASSERT_TRUE(CMixiArchive().deleteOutboxMessage(**form().MessageIds.begin()));

  ModalDriver driver;
  driver.Then(PressOk);
  QTest::keyClick(&list(), Qt::Key_Delete);

  ASSERT_EQ(driver.seen().size(), 1u);
  EXPECT_EQ(driver.seen()[0].text,
            QStringLiteral("メッセージを削除できませんでした。\nこのメッセージはアーカイブにありません。"));
  EXPECT_EQ(rows(), 1);
}

TEST_F(WindowFailureTest, ArchiveErrorsNameTheArchiveBeforeSqlitesText) {
  FillBoxes(1);
  form().MessageOpenInbox->trigger();
  WriteFile("mixi_001.db", std::string(4096, 'x'));
  ModalDriver driver;
  driver.Then(PressOk).Then(PressOk).Then(PressOk);

  ClickRow(0);  // a body
  form().FindText_Edit->setText(QStringLiteral("件名"));
  QTest::mouseClick(form().Find_Button, Qt::LeftButton);  // a filter
  form().MessageOpenOutbox->trigger();                    // a list

  ASSERT_EQ(driver.seen().size(), 3u);
  for (const auto& seen : driver.seen()) {
    EXPECT_EQ(seen.title, QStringLiteral("Pavoke"));
    EXPECT_EQ(seen.text.toStdString(), NotADatabaseText());
  }
}

TEST_F(WindowFailureTest, AnArchiveThatCannotBeOpenedAtStartUpIsNamed) {
  m_forms.reset();
  fs::remove("mixi_001.db");
  fs::create_directory("mixi_001.db");
  try {
    CApplicationForms forms(SettingsFile());
    FAIL() << "the windows were created";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), fs::absolute("mixi_001.db").string() + ": unable to open database file");
  }
}

// Opening a box or filtering shows the newest rows, wherever the list was
// scrolled before.
TEST_F(WindowFailureTest, ARefilledListStartsAtItsTop) {
  FillBoxes(80);
  form().MessageOpenInbox->trigger();
  ASSERT_NO_FATAL_FAILURE(ScrollToBottom());

  form().MessageOpenOutbox->trigger();
  QApplication::processEvents();
  EXPECT_EQ(list().verticalScrollBar()->value(), 0);
  EXPECT_EQ(TopVisibleRow(), 0);
  EXPECT_EQ(title(0), QStringLiteral("件名 80"));

  ASSERT_NO_FATAL_FAILURE(ScrollToBottom());
  form().FindText_Edit->setText(QStringLiteral("件名"));
  QTest::mouseClick(form().Find_Button, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(rows(), 80);
  EXPECT_EQ(TopVisibleRow(), 0);
}

}  // namespace
