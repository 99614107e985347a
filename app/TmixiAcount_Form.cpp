/*
 * Builds the fixed-size account dialog with two labelled edits and two buttons, all placed by
 * absolute geometry. Each show made by the program, and not by the window system, first places the
 * dialog on the work area. It then copies the main window's credentials into the edits. OK writes
 * the edits back into MessageDiary_Form and saves them before closing, so that global must be set
 * whenever the dialog is shown or clicked. Return or Enter on a focused button clicks it, through
 * the dialog's event filter.
 */
#include "app/TmixiAcount_Form.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

#include "app/HandlerGuard.h"
#include "ui/PavokeFonts.h"
#include "app/TMessageDiary_Form.h"
#include "ui/WindowPlacement.h"

TmixiAcount_Form* mixiAcount_Form = nullptr;

namespace {

QPushButton* Button(const QString& caption, const char* name, int left, QWidget* parent) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  // Both buttons share the row at 104 and are 75 wide; at 80 and 160 they end at 155 and 235,
  // inside the 249-wide dialog.
  button->setGeometry(left, 104, 75, 25);
  // Neither button is the dialog's default, so Enter in an edit does
  // nothing; Enter or Space on a focused button presses it (eventFilter).
  button->setAutoDefault(false);
  return button;
}

QLineEdit* Edit(const char* name, int top, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setGeometry(16, top, 217, 20);
  return edit;
}

QLabel* Label(const QString& caption, const char* name, int top, QWidget* parent) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  // Labels sit at x 8 above their edits at x 16; an edit 217 wide ends at 233.
  label->move(8, top);
  label->adjustSize();
  return label;
}

}  // namespace

TmixiAcount_Form::TmixiAcount_Form(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("mixiAcount_Form"));
  setWindowTitle(QStringLiteral("mixi アカウント"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setFont(PavokeFonts::FormFont());
  // The children have absolute positions and no layout, so a resizable dialog would leave them
  // unmoved.
  setFixedSize(249, 137);

  EMail_Label = Label(QStringLiteral("メールアドレス"), "EMail_Label", 8, this);
  EMail_Edit = Edit("EMail_Edit", 24, this);
  Password_Label = Label(QStringLiteral("パスワード"), "Password_Label", 56, this);
  Password_Edit = Edit("Password_Edit", 72, this);
  Password_Edit->setEchoMode(QLineEdit::Password);
  Password_Edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));  // "*"
  OK_Button = Button(QStringLiteral("OK"), "OK_Button", 80, this);
  Cancel_Button = Button(QStringLiteral("キャンセル"), "Cancel_Button", 160, this);

  // Tab order: OK, Cancel, e-mail, password.
  setTabOrder(OK_Button, Cancel_Button);
  setTabOrder(Cancel_Button, EMail_Edit);
  setTabOrder(EMail_Edit, Password_Edit);

  // The filter is installed only on the buttons, so Return typed in an edit reaches the edit
  // unchanged.
  OK_Button->installEventFilter(this);
  Cancel_Button->installEventFilter(this);
  connect(OK_Button, &QPushButton::clicked, this, Guarded(this, &TmixiAcount_Form::OK_ButtonClick));
  connect(Cancel_Button, &QPushButton::clicked, this, Guarded(this, &TmixiAcount_Form::Cancel_ButtonClick));
}

bool TmixiAcount_Form::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && (watched == OK_Button || watched == Cancel_Button)) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // click() emits clicked, which runs the same connected handler as a mouse click; returning
      // true keeps the key from the button's own handling.
      static_cast<QPushButton*>(watched)->click();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TmixiAcount_Form::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A show that comes from the window system, such as being restored, skips FormShow, so text
  // typed but not yet confirmed stays in the edits.
  if (!event->spontaneous()) RunHandler([this] { FormShow(); });
}

void TmixiAcount_Form::FormShow() {
  PlaceOnWorkArea(*this);
  EMail_Edit->setText(QString::fromStdString(MessageDiary_Form->AccountEmail));
  Password_Edit->setText(QString::fromStdString(MessageDiary_Form->AccountPassword));
  OK_Button->setFocus();  // the first control in the tab order
}

void TmixiAcount_Form::OK_ButtonClick() {
  // toStdString gives UTF-8, the narrow form the main window keeps.
  MessageDiary_Form->AccountEmail = EMail_Edit->text().toStdString();
  MessageDiary_Form->AccountPassword = Password_Edit->text().toStdString();
  // A failed write leaves here: the error is shown and the dialog stays open,
  // while the new values serve for the rest of the run.
  MessageDiary_Form->SaveSettings();
  close();
}

// Cancel leaves the main window's values as they were; the edits are filled from them again on the
// next show.
void TmixiAcount_Form::Cancel_ButtonClick() { close(); }
