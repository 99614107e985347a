// The account dialog, the account command and the credential check of the
// retrieval commands.
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QToolBar>

#include "platform/CIniFile.h"
#include "app/TMessageDiary_Form.h"
#include "app/TmixiAcount_Form.h"
#include "tests/app/AppTestSupport.h"

namespace {

const QString MISSING_ACCOUNT = QStringLiteral(
    "ログインIDとパスワードが設定されていません。\r\nIDとパスワードを設定してください。");

class AccountDialogTest : public FormsTest {
 protected:
  TMessageDiary_Form& form() { return *MessageDiary_Form; }
  TmixiAcount_Form& dialog() { return *mixiAcount_Form; }

  // Opens the dialog through the menu (Alt+S, Z) and runs `step` on it.
  void OpenDialog(const ModalDriver::Step& step) {
    ModalDriver driver;
    driver.Then(step);
    ActivateMainWindow();
    QTest::keyClick(&form(), Qt::Key_S, Qt::AltModifier);
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);
    QTest::keyClick(popup, Qt::Key_Z);
    EXPECT_TRUE(driver.allStepsDone());
    EXPECT_FALSE(dialog().isVisible());
  }

  // Types `text` over the edit's text: ASCII by key, anything else as an
  // input method commits it (as a Japanese input method does).
  static void Type(QLineEdit* edit, const QString& text) {
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    for (QChar c : text) {
      if (c.unicode() < 0x80) {
        QTest::keyClicks(edit, QString(c));
      } else {
        QInputMethodEvent commit;
        commit.setCommitString(QString(c));
        QApplication::sendEvent(edit, &commit);
      }
    }
  }

  std::string SavedValue(const char* key) {
    return CIniFile(SettingsFile()).ReadString("Account", key, "<missing>");
  }
};

TEST_F(AccountDialogTest, ShowsTheDesignedControls) {
  OpenDialog([&](QWidget* modal) {
    EXPECT_EQ(modal, &dialog());
    EXPECT_EQ(modal->windowTitle(), QStringLiteral("mixi アカウント"));
    EXPECT_TRUE(modal->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(dialog().EMail_Label->text(), QStringLiteral("メールアドレス"));
    EXPECT_EQ(dialog().Password_Label->text(), QStringLiteral("パスワード"));
    EXPECT_EQ(dialog().OK_Button->text(), QStringLiteral("OK"));
    EXPECT_EQ(dialog().Cancel_Button->text(), QStringLiteral("キャンセル"));
    // The tab order starts at OK.
    EXPECT_TRUE(dialog().OK_Button->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(dialog().Cancel_Button->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(dialog().EMail_Edit->hasFocus());
    // Enter in an edit presses no button.
    QTest::keyClick(dialog().EMail_Edit, Qt::Key_Return);
    EXPECT_TRUE(dialog().isVisible());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(dialog().Password_Edit->hasFocus());
    QTest::mouseClick(dialog().Cancel_Button, Qt::LeftButton);
  });
}

TEST_F(AccountDialogTest, OkStoresTheValuesExactlyAndMasksThePassword) {
  const QString password = QStringLiteral(" p=a;s#s[ワード] ");
  OpenDialog([&](QWidget*) {
    Type(dialog().EMail_Edit, "taro@example.jp");
    Type(dialog().Password_Edit, password);
    EXPECT_EQ(dialog().Password_Edit->displayText(), QString(password.size(), QLatin1Char('*')));
    QTest::mouseClick(dialog().OK_Button, Qt::LeftButton);
  });
  EXPECT_EQ(form().AccountEmail, "taro@example.jp");
  EXPECT_EQ(form().AccountPassword, password.toStdString());
  EXPECT_EQ(SavedValue("Email"), "taro@example.jp");
  EXPECT_EQ(SavedValue("Password"), password.toStdString());

  // The next showing displays the stored values.
  OpenDialog([&](QWidget*) {
    EXPECT_EQ(dialog().EMail_Edit->text(), QStringLiteral("taro@example.jp"));
    EXPECT_EQ(dialog().Password_Edit->text(), password);
    QTest::mouseClick(dialog().Cancel_Button, Qt::LeftButton);
  });
}

TEST_F(AccountDialogTest, CancelLosesTheEditsAndWritesNothing) {
  OpenDialog([&](QWidget*) {
    Type(dialog().EMail_Edit, "edited@example.jp");
    QTest::mouseClick(dialog().Cancel_Button, Qt::LeftButton);
  });
  EXPECT_EQ(form().AccountEmail, "");
  EXPECT_FALSE(std::filesystem::exists(SettingsFile()));
  OpenDialog([&](QWidget*) {
    EXPECT_EQ(dialog().EMail_Edit->text(), QString());
    Type(dialog().EMail_Edit, "again@example.jp");
    dialog().close();  // the close box has the same effect
  });
  EXPECT_EQ(form().AccountEmail, "");
  EXPECT_FALSE(std::filesystem::exists(SettingsFile()));
}

TEST_F(AccountDialogTest, OkWithBothFieldsEmptyWritesEmptyKeys) {
  // By keyboard: Tab from the password edit reaches OK, Enter presses it.
  OpenDialog([&](QWidget*) {
    dialog().Password_Edit->setFocus();
    QTest::keyClick(dialog().Password_Edit, Qt::Key_Tab);
    ASSERT_TRUE(dialog().OK_Button->hasFocus());
    QTest::keyClick(dialog().OK_Button, Qt::Key_Return);
  });
  EXPECT_EQ(ReadFile(SettingsFile()), "[Account]\nEmail=\nPassword=\n");
  // Space on Cancel closes without writing.
  std::filesystem::remove(SettingsFile());
  OpenDialog([&](QWidget*) { QTest::keyClick(dialog().Cancel_Button, Qt::Key_Space); });
  EXPECT_FALSE(std::filesystem::exists(SettingsFile()));
}

TEST_F(AccountDialogTest, AnUnwritableSettingsFileShowsTheErrorAndKeepsTheDialogOpen) {
  // Start again with a settings path whose folder cannot be made.
  m_forms.reset();
  WriteFile("plain", "x");
  const auto unwritable = m_dir.file("plain") / "pavoke.ini";
  CreateForms(unwritable);

  bool stillOpen = false;
  ModalDriver driver;
  driver
      .Then([&](QWidget*) {
        Type(dialog().EMail_Edit, "hanako@example.jp");
        Type(dialog().Password_Edit, "secret");
        QTest::mouseClick(dialog().OK_Button, Qt::LeftButton);
      })
      .Then([&](QWidget* error) {
        stillOpen = dialog().isVisible();
        PressOk(error);
        QTimer::singleShot(0, dialog().Cancel_Button, [&] { QTest::mouseClick(dialog().Cancel_Button, Qt::LeftButton); });
      });
  form().SettingAccount->trigger();

  ASSERT_EQ(driver.seen().size(), 2u);
  EXPECT_EQ(driver.seen()[1].title, QStringLiteral("Pavoke"));
  EXPECT_TRUE(driver.seen()[1].text.contains(QString::fromStdString(unwritable.string())))
      << driver.seen()[1].text.toStdString();
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(form().AccountEmail, "hanako@example.jp");
  EXPECT_EQ(form().AccountPassword, "secret");
  EXPECT_FALSE(std::filesystem::exists(unwritable));
}

TEST_F(AccountDialogTest, SettingsAreLoadedAtStartUp) {
  m_forms.reset();
  WriteFile(SettingsFile(), "[Account]\nEmail=jiro@example.jp\nPassword=\" spaced \"\n");
  CreateForms(SettingsFile());
  EXPECT_EQ(form().AccountEmail, "jiro@example.jp");
  EXPECT_EQ(form().AccountPassword, " spaced ");
}

// The retrieval commands: with no account at all the main window says so and
// opens the account dialog before handing over to the progress dialog.
TEST_F(AccountDialogTest, RetrievalWithoutAnyAccountAsksForItFirst) {
  // "受信(&Z)" stands for MessageRetrieve in the menu, "クイック受信(&Q)" is its own.
  for (Qt::Key item : {Qt::Key_Z, Qt::Key_Q}) {
    ModalDriver driver;
    driver.Then(PressOk)
        .Then([&](QWidget*) { QTest::mouseClick(dialog().Cancel_Button, Qt::LeftButton); })
        .Then([](QWidget* refusal) { refusal->close(); });  // the progress dialog's own refusal
    ActivateMainWindow();
    QTest::keyClick(&form(), Qt::Key_M, Qt::AltModifier);
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);
    QTest::keyClick(QApplication::activePopupWidget(), item);

    ASSERT_GE(driver.seen().size(), 2u) << "menu item " << item;
    EXPECT_EQ(driver.seen()[0].title, QStringLiteral("Pavoke"));
    EXPECT_EQ(driver.seen()[0].text, MISSING_ACCOUNT);
    EXPECT_EQ(driver.seen()[0].parent, &form());
    EXPECT_EQ(driver.seen()[1].objectName, QStringLiteral("mixiAcount_Form"));
  }
}

TEST_F(AccountDialogTest, RetrievalWithOneCredentialLeavesTheCheckToTheProgressDialog) {
  form().AccountEmail = "taro@example.jp";
  ModalDriver driver;
  driver.Then([](QWidget* refusal) { refusal->close(); });
  form().MessageQuickRetrieve->trigger();
  for (const auto& seen : driver.seen()) {
    EXPECT_NE(seen.objectName, QStringLiteral("mixiAcount_Form"));
    EXPECT_NE(seen.parent, &form());
  }
}

}  // namespace
