// The main window: start-up, menus and tool bar, the boxes, the list, the
// body view, the filter, the Delete key, the exit and the error display.
#include <gtest/gtest.h>

#include <chrono>
#include <sqlite3.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <algorithm>
#include <cstdlib>

#include "app/TMessageDiary_Form.h"
#include "app/TMessageListModel.h"
#include "ui/WindowPlacement.h"
#include "store/CMixiArchive.h"
#include "tests/app/AppTestSupport.h"

namespace {

// Dates make the list order row 0 = INBOX[1] (2010), row 1 = INBOX[0] (2009), row 2 = INBOX[2]
// (2008); user 1 sends twice, and the last body carries markup and CRLF for the plain-text checks.
const TestMessage INBOX[] = {
    {"11111111111111111111111111111111", 1, L"さくら", L"お花見の写真", L"2009/04/05 10:00", L"桜が満開でした。"},
    {"22222222222222222222222222222222", 2, L"Taro", L"Meeting NOTES", L"2010/01/02 03:04", L"agenda: 100% done"},
    {"33333333333333333333333333333333", 1, L"さくら", L"<b>太字</b>の件", L"2008/12/31 23:59",
     L"<i>markup</i> &amp; stays\r\nsecond line"},
};
// One outbox row from a third user, so opening the outbox shows exactly one row.
const TestMessage OUTBOX[] = {
    {"44444444444444444444444444444444", 3, L"Hanako", L"送った手紙", L"2009/07/07 07:07", L"outbox body"},
};

class MainWindowTest : public FormsTest {
 protected:
  TMessageDiary_Form& form() { return *MessageDiary_Form; }
  QTreeView& list() { return *form().MessageDiray_ListView; }
  int rows() { return list().model()->rowCount(); }
  QString cell(int row, int column) { return list().model()->index(row, column).data().toString(); }
  QStringList titles() {
    QStringList result;
    for (int row = 0; row < rows(); ++row) result << cell(row, TMessageListModel::TitleColumn);
    return result;
  }
  // The data role carries a pointer as an integer; cast back, it is compared by address with the
  // window's MessageIds entries.
  MessageId* rowData(int row) {
    return reinterpret_cast<MessageId*>(
        list().model()->index(row, 0).data(TMessageListModel::DataRole).value<quintptr>());
  }

  void FillArchive() {
    for (const auto& message : INBOX) AddInbox(message);
    for (const auto& message : OUTBOX) AddOutbox(message);
  }
  // Clicks the tool bar's button for the action, so the test goes through the widget a user would
  // press.
  void ClickToolButton(QAction* action) {
    QWidget* button = form().ActionToolBar->widgetForAction(action);
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
  }
  void ClickRow(int row, Qt::KeyboardModifiers modifiers = {}) {
    // The centre of the title cell (column 1) selects the row.
    const QRect rect = list().visualRect(list().model()->index(row, 1));
    QTest::mouseClick(list().viewport(), Qt::LeftButton, modifiers, rect.center());
  }
  // Opens a menu by its mnemonic and picks an item by its own.
  void PickFromMenu(Qt::Key menuKey, Qt::Key itemKey) {
    // Keyboard focus must be on the main window for the Alt shortcut to open its menu.
    ActivateMainWindow();
    QTest::keyClick(&form(), menuKey, Qt::AltModifier);
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr) << "no menu opened";
    QTest::keyClick(popup, itemKey);
  }
  void Filter(const QString& text) {
    // The text is set directly, then the Find button runs the filter on the current box.
    form().FindText_Edit->setText(text);
    QTest::mouseClick(form().Find_Button, Qt::LeftButton);
  }
};

TEST_F(MainWindowTest, StartsInAnEmptyFolderWithANewArchiveAndAnEmptyList) {
  // SetUp entered a fresh folder, so the archive name resolves there and start-up has just created
  // it.
  ASSERT_TRUE(std::filesystem::exists("mixi_001.db"));
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open("mixi_001.db", &db), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  // Ordering by name makes the compared list independent of creation order.
  sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name", -1, &statement, nullptr);
  std::vector<std::string> tables;
  while (sqlite3_step(statement) == SQLITE_ROW)
    tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
  sqlite3_finalize(statement);
  sqlite3_close(db);
  EXPECT_EQ(tables, (std::vector<std::string>{"mixi_diary", "mixi_footprint", "mixi_inbox", "mixi_outbox",
                                              "mixi_users"}));

  EXPECT_EQ(rows(), 0);
  EXPECT_FALSE(form().MessageOpenInbox->isChecked());
  EXPECT_FALSE(form().MessageOpenOutbox->isChecked());
  EXPECT_EQ(form().CurrentBox, 0);
  EXPECT_EQ(form().AccountEmail, "");
  EXPECT_EQ(form().AccountPassword, "");
  // Starting alone writes no settings file.
  EXPECT_FALSE(std::filesystem::exists(SettingsFile()));
  EXPECT_EQ(form().windowTitle(), QStringLiteral("メッセージ"));
}

TEST_F(MainWindowTest, MenuBarAndToolBarShowTheDesignedCommands) {
  QStringList menus;
  for (QAction* menu : form().menuBar()->actions()) menus << menu->text();
  EXPECT_EQ(menus, (QStringList{"ファイル(&F)", "メッセージ(&M)", "設定(&S)", "ヘルプ(&H)"}));

  auto items = [&](int menu) {
    QStringList texts;
    for (QAction* item : form().menuBar()->actions()[menu]->menu()->actions())
      texts << (item->isVisible() ? item->text() : "(hidden) " + item->text());
    return texts;
  };
  EXPECT_EQ(items(0), (QStringList{"(hidden) 足あとを追う(&F)", "終了(&X)"}));
  EXPECT_EQ(items(1), (QStringList{"クイック受信(&Q)", "受信(&Z)", "受信トレイを開く(&I)", "送信トレイを開く(&O)"}));
  EXPECT_EQ(items(2), (QStringList{"アカウント(&Z)"}));
  EXPECT_EQ(items(3), (QStringList{"バージョン情報(&A)"}));

  QStringList tools;
  for (QAction* action : form().ActionToolBar->actions()) {
    tools << action->text();
    auto* button = qobject_cast<QToolButton*>(form().ActionToolBar->widgetForAction(action));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextOnly);
  }
  // The 受信 item is &Z in the menu but &R on its tool button, and アカウント likewise &Z and &A.
  EXPECT_EQ(tools, (QStringList{"受信トレイを開く(&I)", "送信トレイを開く(&O)", "クイック受信(&Q)", "受信(&R)",
                                "アカウント(&A)"}));
}

TEST_F(MainWindowTest, BoxesOpenByKeyboardAndToolBarWithTheirCheckMarks) {
  FillArchive();
  PickFromMenu(Qt::Key_M, Qt::Key_I);
  EXPECT_EQ(rows(), 3);
  EXPECT_TRUE(form().MessageOpenInbox->isChecked());
  EXPECT_FALSE(form().MessageOpenOutbox->isChecked());

  PickFromMenu(Qt::Key_M, Qt::Key_O);
  EXPECT_EQ(rows(), 1);
  EXPECT_EQ(cell(0, 0), QStringLiteral("Hanako"));
  EXPECT_EQ(form().CurrentBox, 1);
  EXPECT_FALSE(form().MessageOpenInbox->isChecked());
  EXPECT_TRUE(form().MessageOpenOutbox->isChecked());

  // Opening the same box twice refills it: no row and no identifier is added.
  ClickToolButton(form().MessageOpenOutbox);
  ClickToolButton(form().MessageOpenOutbox);
  EXPECT_EQ(rows(), 1);
  // MessageIds grows with the rows, so a stale entry left from the first fill would show as 2.
  EXPECT_EQ(form().MessageIds.size(), 1u);
  EXPECT_TRUE(form().MessageOpenOutbox->isChecked());

  ClickToolButton(form().MessageOpenInbox);
  EXPECT_EQ(rows(), 3);
  EXPECT_EQ(form().MessageIds.size(), 3u);
  EXPECT_TRUE(form().MessageOpenInbox->isChecked());
  EXPECT_FALSE(form().MessageOpenOutbox->isChecked());
}

TEST_F(MainWindowTest, RowsAreNewestFirstWithTheirTextsAndIdentifiers) {
  FillArchive();
  ClickToolButton(form().MessageOpenInbox);
  ASSERT_EQ(rows(), 3);
  EXPECT_EQ(titles(), (QStringList{"Meeting NOTES", "お花見の写真", "<b>太字</b>の件"}));
  EXPECT_EQ(cell(0, 0), QStringLiteral("Taro"));
  EXPECT_EQ(cell(0, 2), QStringLiteral("2010/01/02 03:04"));
  // The date column is right aligned; other flags in the role are masked off.
  EXPECT_EQ(list().model()->index(0, 2).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight, Qt::AlignRight);

  // Each row points to its own identifier, in the window's list in row order.
  auto id = form().MessageIds.begin();
  for (int row = 0; row < rows(); ++row, ++id) {
    EXPECT_EQ(rowData(row), *id);
    // Newest first maps rows 0, 1, 2 to INBOX[1], INBOX[0], INBOX[2].
    EXPECT_EQ(*rowData(row), IdOf(row == 0 ? INBOX[1].hex : row == 1 ? INBOX[0].hex : INBOX[2].hex));
  }
  EXPECT_EQ(list().model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("人"));
  EXPECT_EQ(list().columnWidth(0), 100);
  EXPECT_EQ(list().columnWidth(1), 500);
  EXPECT_EQ(list().columnWidth(2), 150);
}

TEST_F(MainWindowTest, SelectingLoadsTheBodyAsPlainTextAndDeselectingKeepsIt) {
  FillArchive();
  ClickToolButton(form().MessageOpenInbox);
  ClickRow(2);
  // The CRLF became a newline and the markup is shown as literal text.
  EXPECT_EQ(form().MessageDiary_Memo->toPlainText(), QStringLiteral("<i>markup</i> &amp; stays\nsecond line"));
  ClickRow(0);
  EXPECT_EQ(form().MessageDiary_Memo->toPlainText(), QStringLiteral("agenda: 100% done"));

  ClickRow(0, Qt::ControlModifier);  // deselects the row
  EXPECT_TRUE(list().selectionModel()->selectedRows().isEmpty());
  // Losing the selection leaves the last body in the view.
  EXPECT_EQ(form().MessageDiary_Memo->toPlainText(), QStringLiteral("agenda: 100% done"));

  // Refilling the list keeps the body too; outbox rows load from the outbox.
  ClickToolButton(form().MessageOpenOutbox);
  EXPECT_EQ(form().MessageDiary_Memo->toPlainText(), QStringLiteral("agenda: 100% done"));
  ClickRow(0);
  // This row's body comes from the outbox table, since the outbox is now the current box.
  EXPECT_EQ(form().MessageDiary_Memo->toPlainText(), QStringLiteral("outbox body"));
  EXPECT_TRUE(form().MessageDiary_Memo->isReadOnly());
}

// Nicknames and titles as the site showed them (references decoded once),
// bodies without the page's lone CRs; the archive's file stays as it was.
TEST_F(MainWindowTest, ListAndMemoShowTheTextsAsTheSiteDid) {
  struct Shown {
    TestMessage stored;
    QString nickname, title, body;
  };
  // Traced: the title's &amp;lt; decodes once to &lt;; &bogus;, a bare &amp and &#0; stay as
  // stored while &eacute; becomes é; in bodies &quot;, &apos; and &#x3042; become characters,
  // &lt;b&gt; and &amp;amp; stay, lone CRs drop and CRLF becomes a newline.
  const Shown messages[] = {
      {{"a0000000000000000000000000000001", 61, L"&lt;ゆう&gt; &amp; co",
        L"Re: A &amp; B &quot;&#12354;&#x3042;&quot; &amp;lt;", L"2009/07/07 10:00",
        L"\r一行目\r\n二行目 &quot;引用&quot; &lt;b&gt;\r\n\r"},
       "<ゆう> & co", "Re: A & B \"ああ\" &lt;", "一行目\n二行目 \"引用\" &lt;b&gt;\n"},
      {{"a0000000000000000000000000000002", 62, L"ken&#x2F;ji", L"&bogus; &amp &#0; &eacute;t&eacute;",
        L"2009/07/06 09:05", L"\rこんにちは&apos;s\r\n\r\rまた&#x3042; &amp;amp;\r\n\r"},
       "ken/ji", "&bogus; &amp &#0; été", "こんにちは's\nまたあ &amp;amp;\n"},
  };
  for (const Shown& m : messages) AddInbox(m.stored);
  // The file's bytes are kept so the last check can prove that showing the rows wrote nothing.
  const std::string archiveBytes = ReadFile("mixi_001.db");

  ClickToolButton(form().MessageOpenInbox);
  ASSERT_EQ(rows(), 2);
  // messages[0] is dated a day after messages[1], so array order is row order.
  for (int row = 0; row < rows(); ++row) {  // newest first, as stored
    const Shown& m = messages[row];
    SCOPED_TRACE(m.stored.hex);
    EXPECT_EQ(cell(row, TMessageListModel::NicknameColumn), m.nickname);
    EXPECT_EQ(cell(row, TMessageListModel::TitleColumn), m.title);
    ClickRow(row);
    EXPECT_EQ(form().MessageDiary_Memo->toPlainText(), m.body);
  }
  EXPECT_TRUE(ReadFile("mixi_001.db") == archiveBytes) << "showing the messages changed the archive";
}

struct FilterCase {
  const char* text;
  QStringList titles;
};

TEST_F(MainWindowTest, FilterByButtonAndByEnter) {
  FillArchive();
  ClickToolButton(form().MessageOpenInbox);
  // The "_" and "%" cases show the text is matched as typed: as a LIKE wildcard "_" would match
  // every row, yet it matches none, and "%" matches only the body holding a percent sign.
  const FilterCase cases[] = {
      {"", {"Meeting NOTES", "お花見の写真", "<b>太字</b>の件"}},
      {"写真", {"お花見の写真"}},
      {"meeting notes", {"Meeting NOTES"}},  // other-case ASCII matches
      {"markup", {"<b>太字</b>の件"}},        // found in the body
      {"%", {"Meeting NOTES"}},  // as typed: "agenda: 100% done"
      {"0% d", {"Meeting NOTES"}},
      {"_", {}},
      {"nothing like it", {}},
  };
  for (const auto& c : cases) {
    Filter(QString::fromUtf8(c.text));
    EXPECT_EQ(titles(), c.titles) << "button, text \"" << c.text << "\"";
    // MessageIds is rebuilt with the filtered rows, one entry per shown title.
    EXPECT_EQ(form().MessageIds.size(), static_cast<std::size_t>(c.titles.size()));
    EXPECT_TRUE(form().MessageOpenInbox->isChecked());
  }
  for (const auto& c : cases) {
    // Emptying the list first means each Enter result cannot be left over from the previous case.
    Filter("nothing like it");
    form().FindText_Edit->setText(QString::fromUtf8(c.text));
    QTest::keyClick(form().FindText_Edit, Qt::Key_Return);
    EXPECT_EQ(titles(), c.titles) << "Enter, text \"" << c.text << "\"";
  }
  // The keypad's Enter does the same; other keys, Delete among them, do nothing.
  form().FindText_Edit->setText("写真");
  QTest::keyClick(form().FindText_Edit, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(titles(), (QStringList{"お花見の写真"}));
  form().FindText_Edit->setText("");
  // With the text emptied, these keys must not refilter; the list keeps the 写真 result.
  for (Qt::Key key : {Qt::Key_A, Qt::Key_Delete, Qt::Key_Escape, Qt::Key_Tab}) {
    form().FindText_Edit->setFocus();
    QTest::keyClick(form().FindText_Edit, key);
  }
  EXPECT_EQ(titles(), (QStringList{"お花見の写真"}));

  // The outbox is filtered when it is the current box.
  ClickToolButton(form().MessageOpenOutbox);
  Filter("手紙");
  EXPECT_EQ(titles(), (QStringList{"送った手紙"}));
  EXPECT_TRUE(form().MessageOpenOutbox->isChecked());
}

// A text too long for the search (over 50,000 bytes of UTF-8 with the
// pattern's two %) is said so, and the list stays as it was.
TEST_F(MainWindowTest, AFilterTooLongIsSaidSoAndTheListStays) {
  FillArchive();
  ClickToolButton(form().MessageOpenInbox);
  Filter("写真");
  // Byte counts with the two %: 50,000 a's give 50,002; 60,000 pasted are cut to 50,000 and still
  // give 50,002; 16,667 three-byte characters give 50,001, then 50,003.
  const std::pair<QString, int> cases[] = {
      // text typed or pasted, characters the field keeps
      {QString(50000, u'a'), 50000},
      {QString(60000, u'a'), 50000},  // cut at the field's limit, still too long
      {QString(16667, u'写'), 16667},  // 50,001 bytes
  };
  for (const auto& [text, kept] : cases) {
    SCOPED_TRACE(text.size());
    // A driver per case, so seen() holds only this case's box.
    ModalDriver driver;
    driver.Then(PressOk);
    Filter(text);
    EXPECT_EQ(form().FindText_Edit->text().size(), kept);
    ASSERT_EQ(driver.seen().size(), 1u);
    EXPECT_EQ(driver.seen()[0].objectName, QStringLiteral("FilterTooLong_MessageBox"));
    EXPECT_EQ(driver.seen()[0].title, QStringLiteral("Pavoke"));
    const QString message = driver.seen()[0].text;
    EXPECT_TRUE(message.contains(QStringLiteral("長すぎます"))) << message.toStdString();
    // The refused search leaves the earlier 写真 result untouched.
    EXPECT_EQ(titles(), (QStringList{"お花見の写真"}));
    EXPECT_EQ(form().MessageIds.size(), 1u);
  }
  // The longest text that fits is searched for.
  ModalDriver driver;
  // 49,998 bytes plus the two % make exactly 50,000, which is accepted; no message holds such a
  // text, so the list empties.
  Filter(QString(49998, u'a'));
  EXPECT_TRUE(driver.seen().empty());
  EXPECT_EQ(rows(), 0);
}

TEST_F(MainWindowTest, FilterBeforeAnyBoxWasOpenedUsesTheInbox) {
  FillArchive();
  // An empty filter with no box open fills the inbox with all three rows and checks its item.
  Filter("");
  EXPECT_EQ(rows(), 3);
  EXPECT_TRUE(form().MessageOpenInbox->isChecked());
  EXPECT_FALSE(form().MessageOpenOutbox->isChecked());
}

TEST_F(MainWindowTest, FilterWithTextBeforeAnyBoxWasOpenedFiltersTheInbox) {
  FillArchive();
  Filter("写真");
  EXPECT_EQ(titles(), (QStringList{"お花見の写真"}));
  EXPECT_TRUE(form().MessageOpenInbox->isChecked());
}

TEST_F(MainWindowTest, DeleteKeyDeletesTheSelectedMessageAndKeepsTheBodyShown) {
  FillArchive();
  ClickToolButton(form().MessageOpenInbox);
  // Without a selection the key does nothing.
  list().setFocus();
  QTest::keyClick(&list(), Qt::Key_Delete);
  EXPECT_EQ(rows(), 3);

  ClickRow(1);
  // The pointer is kept to check below that its entry left MessageIds.
  const MessageId* doomed = rowData(1);
  ASSERT_EQ(*doomed, IdOf(INBOX[0].hex));
  QTest::keyClick(&list(), Qt::Key_Delete);

  EXPECT_EQ(titles(), (QStringList{"Meeting NOTES", "<b>太字</b>の件"}));
  EXPECT_EQ(form().MessageIds.size(), 2u);
  EXPECT_EQ(std::find(form().MessageIds.begin(), form().MessageIds.end(), doomed), form().MessageIds.end());
  EXPECT_FALSE(CMixiArchive().inboxMessageExists(IdOf(INBOX[0].hex)));
  EXPECT_TRUE(CMixiArchive().inboxMessageExists(IdOf(INBOX[1].hex)));
  EXPECT_TRUE(CMixiArchive().userExists(INBOX[0].userId));  // the user stays
  // The body loaded by clicking row 1 stays shown after its row is gone.
  EXPECT_EQ(form().MessageDiary_Memo->toPlainText(), QStringLiteral("桜が満開でした。"));

  // Other keys do nothing.
  ClickRow(0);
  QTest::keyClick(&list(), Qt::Key_Backspace);
  QTest::keyClick(&list(), Qt::Key_Return);
  EXPECT_EQ(rows(), 2);
}

TEST_F(MainWindowTest, DeleteWhileAnotherConnectionHoldsAWriteLockKeepsTheRow) {
  FillArchive();
  ClickToolButton(form().MessageOpenOutbox);
  ClickRow(0);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open("mixi_001.db", &other), SQLITE_OK);
  // BEGIN IMMEDIATE takes the write lock on the second connection, so the program's delete cannot
  // write.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  {
    ModalDriver driver;
    driver.Then(PressOk);
    QTest::keyClick(&list(), Qt::Key_Delete);
    ASSERT_EQ(driver.seen().size(), 1u);  // the delete did not run, and says so
    // The box ends with SQLite's own message for a busy database.
    EXPECT_TRUE(driver.seen()[0].text.endsWith("database is locked")) << driver.seen()[0].text.toStdString();
  }
  EXPECT_EQ(rows(), 1);
  EXPECT_EQ(form().MessageIds.size(), 1u);
  // Rolling back and closing releases the lock for the retry below.
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_TRUE(CMixiArchive().outboxMessageExists(IdOf(OUTBOX[0].hex)));

  // Once the lock is gone the same key deletes it.
  QTest::keyClick(&list(), Qt::Key_Delete);
  EXPECT_EQ(rows(), 0);
  EXPECT_FALSE(CMixiArchive().outboxMessageExists(IdOf(OUTBOX[0].hex)));
}

TEST_F(MainWindowTest, AnExceptionInAHandlerIsShownAndTheWindowLivesOn) {
  FillArchive();
  // Overwriting the archive with 4096 bytes of x makes the next read throw out of the tool bar
  // handler.
  WriteFile("mixi_001.db", std::string(4096, 'x'));  // no longer a database
  ModalDriver driver;
  driver.Then(PressOk);
  ClickToolButton(form().MessageOpenInbox);

  ASSERT_EQ(driver.seen().size(), 1u);
  EXPECT_EQ(driver.seen()[0].title, QStringLiteral("Pavoke"));
  EXPECT_TRUE(driver.seen()[0].text.contains("not a database")) << driver.seen()[0].text.toStdString();
  EXPECT_TRUE(form().isVisible());
  EXPECT_FALSE(form().MessageOpenInbox->isChecked());  // the command did not finish

  // With a new archive the same command works, so the window survived the exception.
  std::filesystem::remove("mixi_001.db");
  FillArchive();
  ClickToolButton(form().MessageOpenInbox);
  EXPECT_EQ(rows(), 3);
}

TEST_F(MainWindowTest, ExitClosesTheMainWindow) {
  // The spy counts Closed emissions; exactly one proves the exit closed the window once.
  QSignalSpy closed(&form(), &TMessageDiary_Form::Closed);
  PickFromMenu(Qt::Key_F, Qt::Key_X);
  EXPECT_FALSE(form().isVisible());
  EXPECT_EQ(closed.count(), 1);
}

TEST_F(MainWindowTest, PlacedByTheWorkAreasBottomAndRightEdgesOnEveryShow) {
  const QRect area = form().screen()->availableGeometry();
  // The offscreen platform adds its frame once the window is shown, so the
  // place may differ from the rule by the frame's thickness.
  auto expectPlaced = [&] {
    const QRect frame = form().frameGeometry();
    const QPoint expected = PlacementFor(area, frame.size());
    // The margin is half the frame's extra width plus half its extra height.
    const int margin = (frame.width() - form().width()) / 2 + (frame.height() - form().height()) / 2;
    EXPECT_LE(std::abs(frame.x() - expected.x()), margin) << frame.x() << " vs " << expected.x();
    EXPECT_LE(std::abs(frame.y() - expected.y()), margin) << frame.y() << " vs " << expected.y();
  };
  expectPlaced();
  form().hide();
  // Moving it away before showing again checks that each show places it anew.
  form().move(300, 300);
  form().show();
  expectPlaced();
}

TEST(WindowPlacement, UsesOnlyTheBottomAndRightEdgesAndTruncatesTowardZero) {
  // Traced: x = (1920 − 842) / 2 = 539 and y = (1040 − 674) / 2 = 183, from the right and bottom
  // edges alone.
  EXPECT_EQ(PlacementFor(QRect(0, 0, 1920, 1040), QSize(842, 674)), QPoint(539, 183));
  // A panel at the top or left moves the window by half its thickness only.
  EXPECT_EQ(PlacementFor(QRect(0, 40, 1920, 1040), QSize(842, 674)), QPoint(539, 203));
  // Right edge 60 + 1860 = 1920: (1920 − 257) / 2 = 831.5, cut to 831; bottom 1080: (1080 − 167) /
  // 2 = 456.5, cut to 456.
  EXPECT_EQ(PlacementFor(QRect(60, 0, 1860, 1080), QSize(257, 167)), QPoint(831, 456));
  // Larger than the area: negative, truncated toward zero.
  EXPECT_EQ(PlacementFor(QRect(0, 0, 800, 600), QSize(843, 675)), QPoint(-21, -37));
}

TEST(ApplicationForms, AnArchiveThatCannotBeOpenedStopsStartUpAndLeavesNoWindow) {
  TempDir dir;
  dir.Enter();
  // A folder under the archive's name makes opening it fail.
  std::filesystem::create_directory("mixi_001.db");
  EXPECT_ANY_THROW(CApplicationForms forms(dir.file("pavoke.ini")));
  // A failed start-up leaves the global main-window pointer null.
  EXPECT_EQ(MessageDiary_Form, nullptr);
}

// Another program holds the archive's lock: start-up waits once (5 s), not
// once per table, and then fails like any archive that cannot be opened.
TEST(ApplicationForms, AnArchiveLockedByAnotherProgramStopsStartUpAfterOneWait) {
  TempDir dir;
  dir.Enter();
  // Creates the archive with its tables before the other connection locks it.
  ASSERT_TRUE(CMixiArchive(L"mixi_001.db").open());
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open("mixi_001.db", &other), SQLITE_OK);
  // BEGIN EXCLUSIVE on the second connection keeps the program from reading or writing the file.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_ANY_THROW(CApplicationForms forms(dir.file("pavoke.ini")));
  // Under 9 s allows one 5 s wait but not one per table.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(9));
  EXPECT_EQ(MessageDiary_Form, nullptr);
  sqlite3_close(other);
}

}  // namespace

namespace {

// An object whose event handler fails.
class FailingObject : public QObject {
 public:
  bool event(QEvent* event) override {
    // Only QEvent::User throws; every other event goes to the base class.
    if (event->type() == QEvent::User) throw std::runtime_error("handler failed");
    return QObject::event(event);
  }
};

TEST(StandardErrorDisplay, AnExceptionLeavingAnyEventHandlerIsShownCaptionedPavoke) {
  FailingObject failing;
  ModalDriver driver;
  driver.Then(PressOk);
  QEvent event(QEvent::User);
  // sendEvent returns false once notify has caught the exception and shown it, instead of the
  // exception unwinding out of the call.
  EXPECT_FALSE(QApplication::sendEvent(&failing, &event));
  ASSERT_EQ(driver.seen().size(), 1u);
  EXPECT_EQ(driver.seen()[0].title, QStringLiteral("Pavoke"));
  // The box text is exactly the exception's what() string.
  EXPECT_EQ(driver.seen()[0].text, QStringLiteral("handler failed"));
}

}  // namespace
