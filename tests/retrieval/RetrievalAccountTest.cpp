// The dialog refuses to start without a complete account.
#include <gtest/gtest.h>

#include <ostream>

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

#include "tests/retrieval/RetrievalFixture.h"
#include "tests/support/NamedCase.h"

namespace {

// What AcceptMessageBox noted about the box it closed: `shown` stays false when no box appeared,
// and `owned` tells whether the box had a parent widget.
struct MessageBoxSeen {
  bool shown = false;
  std::string title;
  std::string text;
  QMessageBox::Icon icon = QMessageBox::Information;
  QMessageBox::StandardButtons buttons;
  bool owned = true;
};

// A step that notes the message box on top and presses its OK button.
std::function<bool()> AcceptMessageBox(MessageBoxSeen& seen) {
  return [&seen] {
    // A modal widget that is not a message box casts to null, so the step keeps waiting.
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return false;
    seen.shown = true;
    seen.title = ToUtf8(box->windowTitle());
    seen.text = ToUtf8(box->text());
    seen.icon = box->icon();
    seen.buttons = box->standardButtons();
    seen.owned = box->parentWidget() != nullptr;
    // Clicking OK closes the box, which lets the blocked start call return.
    box->button(QMessageBox::Ok)->click();
    return true;
  };
}

struct Account : testcases::NamedCase {
  const char* email;
  const char* password;
};


class AccountRefusalTest : public RetrievalFixture, public ::testing::WithParamInterface<Account> {};

TEST_P(AccountRefusalTest, AnIncompleteAccountIsRefusedWithAMessageAndNothingStarts) {
  AddMessages(Box::Inbox, 1, 2);
  UseAccount(GetParam().email, GetParam().password);
  // The full start and the quick start must both refuse in the same way.
  for (bool quick : {false, true}) {
    MessageBoxSeen seen;
    WhileModal([&] { return quick ? form->StartQuickRetrieve() : form->StartRetrieve(); }, AcceptMessageBox(seen));
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.title, "Pavoke");
    EXPECT_EQ(seen.text, "ログインIDとパスワードが設定されていません。\r\nIDとパスワードを設定してください。");
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    EXPECT_EQ(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_FALSE(seen.owned);
    EXPECT_FALSE(form->isVisible());
  }
  // After both attempts, no run exists and the site has seen no request.
  EXPECT_FALSE(form->CurrentRun().Valid());
  EXPECT_TRUE(site.Targets().empty());
}

INSTANTIATE_TEST_SUITE_P(Missing, AccountRefusalTest,
                         ::testing::Values(Account{"Password", "me@example.com", ""},
                                           Account{"Email", "", "p&ss=1"}, Account{"Both", "", ""}),
                         [](const auto& p) { return std::string(p.param.name); });

// The credential source returns `account` at the moment a run starts, so completing the account
// after a refusal is enough for the next run.
TEST_F(RetrievalFixture, TheAccountIsReadWhenTheRunStarts) {
  AddMessages(Box::Inbox, 1, 1);
  UseAccount("", "");
  MessageBoxSeen seen;
  WhileModal([&] { return form->StartRetrieve(); }, AcceptMessageBox(seen));
  ASSERT_TRUE(seen.shown);
  UseAccount(kEmail, kPassword);  // completed in the account dialog, say
  EXPECT_EQ(RunToEnd().process, "メッセージ取得終了");
  EXPECT_EQ(StoredIds(Box::Inbox).size(), 1u);
}

}  // namespace

namespace {

// The dialog's frame: caption, no close box, on top, centred on the work area
// at every show.
TEST_F(RetrievalFixture, TheDialogIsCentredOnEveryShowAndHasNoCloseBox) {
  AddMessages(Box::Inbox, 1, 1);
  EXPECT_EQ(ToUtf8(form->windowTitle()), "受信進捗状況");
  const Qt::WindowFlags flags = form->windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowSystemMenuHint));

  // Two runs show that the dialog is centred at each show and not only the first; the move to (3,
  // 5) stands for wherever it was left.
  for (int run = 0; run < 2; ++run) {
    form->move(3, 5);  // wherever it was left
    QPoint shownAt;
    WhileModal([&] { return form->StartRetrieve(); },
               [&] {
                 // Only the first tick's position is kept, taken while the dialog is freshly
                 // shown.
                 if (shownAt.isNull()) shownAt = form->frameGeometry().topLeft();
                 return CloseWhenFinished()();
               });
    WaitForRunEnd();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = form->frameGeometry();
    // For example, with a work area at x 0 that is 1920 wide and a frame 400 wide, x is (0 + 1920
    // - 400) / 2 = 760.
    EXPECT_EQ(shownAt, QPoint((area.x() + area.width() - frame.width()) / 2,
                              (area.y() + area.height() - frame.height()) / 2));
  }
}

}  // namespace
