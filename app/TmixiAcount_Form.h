#pragma once
// The account dialog "mixi アカウント": edits the e-mail address and the
// password that the main window holds, and saves them with OK.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TmixiAcount_Form : public QDialog {
  Q_OBJECT
 public:
  explicit TmixiAcount_Form(QWidget* parent = nullptr);

  QLabel* EMail_Label;
  QLineEdit* EMail_Edit;
  QLabel* Password_Label;
  QLineEdit* Password_Edit;
  QPushButton* OK_Button;
  QPushButton* Cancel_Button;

  void OK_ButtonClick();
  void Cancel_ButtonClick();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormShow();
};

extern TmixiAcount_Form* mixiAcount_Form;
