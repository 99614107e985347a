// The main window's retrieval commands: their own account check, the account
// dialog, then the progress dialog's start (which checks again).
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <utility>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>

#include "app/CApplicationForms.h"
#include "app/TMessageDiary_Form.h"
#include "app/TmixiAcount_Form.h"
#include "tests/retrieval/RetrievalFixture.h"
#include "ui/AccountTexts.h"
#include "tests/support/NamedCase.h"

namespace {

// The modal windows a command shows, in order, and how each is answered.
enum class Modal { OwnedMessage, UnownedMessage, AccountDialog, ProgressDialog };

// One scenario, run against both retrieval commands in turn: the account fields set before the
// command, how the account dialog is answered if it appears, the modal windows expected in order,
// and whether a run should then fetch and store messages.
struct CommandCase : testcases::NamedCase {
  const char* email;
  const char* password;
  bool accountDialogOk;  // fill in both and press OK, or press キャンセル
  std::vector<Modal> expected;
  bool runs;
};


class MainWindowRetrieveTest : public RetrievalFixture, public ::testing::WithParamInterface<CommandCase> {
 protected:
  // The temporary directory is entered before the forms are built, because the main window opens
  // its archive from the current directory; building them first would open it elsewhere.
  MainWindowRetrieveTest() {
    dir.Enter();  // the main window opens the archive in the current directory
    forms = std::make_unique<CApplicationForms>(dir.file("pavoke.ini"));
    // Points the fixture's dialog at the progress form these forms created, so Button(), View()
    // and WaitForRunEnd act on the window the commands actually show.
    dialog = RetrieveProgress_Form;
    dialog->SetRunSettings(Settings());
  }
  ~MainWindowRetrieveTest() override { forms.reset(); }

  // Answers the modal windows as they come; true once `expected` were seen.
  std::function<bool()> Answer(const CommandCase& c, std::vector<Modal>& seen) {
    // c and seen are captured by reference, so the returned function must not outlive the caller's
    // case and vector. Each call inspects whichever window is modal now; m_answered makes a window
    // that was answered but has not closed yet return false instead of being answered twice.
    return [this, &c, &seen]() {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr || modal == m_answered) return false;
      // Both missing-account boxes carry the same text and title; owned and unowned ones are told
      // apart only by whether the main window is the box's parent.
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        EXPECT_EQ(ToUtf8(box->text()), ToUtf8(MissingAccountText()));
        EXPECT_EQ(ToUtf8(box->windowTitle()), "Pavoke");
        seen.push_back(box->parentWidget() == MessageDiary_Form ? Modal::OwnedMessage : Modal::UnownedMessage);
        box->button(QMessageBox::Ok)->click();
      } else if (modal == mixiAcount_Form) {
        seen.push_back(Modal::AccountDialog);
        // OK is pressed only after both fields are filled, so the later check sees a complete
        // account; the cancel path leaves the account as the case set it.
        if (c.accountDialogOk) {
          mixiAcount_Form->EMail_Edit->setText(kEmail);
          mixiAcount_Form->Password_Edit->setText(kPassword);
          mixiAcount_Form->OK_Button->click();
        } else {
          mixiAcount_Form->Cancel_Button->click();
        }
      } else if (modal == RetrieveProgress_Form) {
        // The progress dialog counts only once its button reads 閉じる, that is after the run ended;
        // until then nothing is recorded and m_answered is not set, so the next poll looks at it
        // again.
        if (ToUtf8(Button()->text()) != "閉じる") return false;
        seen.push_back(Modal::ProgressDialog);
        Button()->click();
      } else {
        // Any other modal window fails the test but is still closed, so the modal loop can return
        // instead of hanging.
        ADD_FAILURE() << "unexpected window " << modal->objectName().toStdString();
        modal->close();
      }
      m_answered = modal;
      // The wait ends once as many windows were seen as expected, e.g. three for BothEmptyThenOk;
      // whether their order was right is checked afterwards by comparing seen with c.expected.
      return seen.size() >= c.expected.size();
    };
  }

  // Cleared before each command, because the second command can bring up the same progress dialog
  // or message box again at the same address.
  void ForgetAnswered() { m_answered = nullptr; }

  std::unique_ptr<CApplicationForms> forms;

 private:
  QWidget* m_answered = nullptr;
};

TEST_P(MainWindowRetrieveTest, TheCommandChecksTheAccountBeforeTheDialogStarts) {
  const CommandCase& c = GetParam();
  AddMessages(Box::Inbox, 1, 2);
  for (QAction* command : {MessageDiary_Form->MessageRetrieve, MessageDiary_Form->MessageQuickRetrieve}) {
    // The account is set again before each command, since the account dialog in the first pass may
    // have changed it.
    MessageDiary_Form->AccountEmail = c.email;
    MessageDiary_Form->AccountPassword = c.password;
    std::vector<Modal> seen;
    ForgetAnswered();
    WhileModal(
        [&] {
          command->trigger();
          return 0;
        },
        Answer(c, seen));
    EXPECT_EQ(seen, c.expected) << ToUtf8(command->text());
    // A run that starts is waited out and must store both inbox messages; a command that stops
    // early must not reach the fake site at all, not even for sign-in.
    if (c.runs) {
      WaitForRunEnd();
      EXPECT_EQ(StoredIds(Box::Inbox).size(), 2u);
    } else {
      EXPECT_TRUE(site.Targets().empty());
    }
  }
}

// The settings file's [Archive] KeepPages reaches the window's runs.
TEST(MainWindowKeepPagesTest, SettingsFileSwitchReachesTheRuns) {
  // An empty file yields true; KeepPages=0 still wins when another section comes first, so the
  // value is taken from [Archive] alone.
  for (const auto& [settings, keep] : {std::pair<const char*, bool>{"", true},
                                       {"[Archive]\nKeepPages=1\n", true},
                                       {"[Account]\nEmail=a@example.com\n[Archive]\nKeepPages=0\n", false}}) {
    TempDir dir;
    dir.Enter();
    // The temporary stream is destroyed at the end of this statement, so the text is flushed to
    // disk before the forms read the file on the next line.
    std::ofstream(dir.file("pavoke.ini")) << settings;
    const CApplicationForms forms(dir.file("pavoke.ini"));
    EXPECT_EQ(RetrieveProgress_Form->RunSettings().keepPages, keep) << settings;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Accounts, MainWindowRetrieveTest,
    ::testing::Values(
        CommandCase{"PasswordEmpty", "me@example.com", "", false, {Modal::UnownedMessage}, false},
        CommandCase{"EmailEmpty", "", "p&ss=1", false, {Modal::UnownedMessage}, false},
        CommandCase{"BothEmptyThenCancel",
                    "",
                    "",
                    false,
                    {Modal::OwnedMessage, Modal::AccountDialog, Modal::UnownedMessage},
                    false},
        CommandCase{"BothEmptyThenOk",
                    "",
                    "",
                    true,
                    {Modal::OwnedMessage, Modal::AccountDialog, Modal::ProgressDialog},
                    true},
        CommandCase{"Complete", "me@example.com", "p&ss=1", false, {Modal::ProgressDialog}, true}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
