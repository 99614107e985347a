#pragma once
// The About box "Pavokeについて": the program's icon, name and version. The
// version is read from the version block of the program file on every show.
#include <QDialog>
#include <filesystem>

class QFrame;
class QLabel;
class QPushButton;

class TAboutBox : public QDialog {
  Q_OBJECT
 public:
  explicit TAboutBox(QWidget* parent = nullptr);

  QFrame* Panel1;
  QLabel* ProgramIcon;
  QLabel* ProductName;
  QLabel* Version;
  QLabel* Copyright;
  QLabel* Comments;
  QPushButton* OKButton;

  void OKButtonClick();

  // The file whose version block is shown; the running program by default.
  void SetProgramFile(std::filesystem::path file) { m_programFile = std::move(file); }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormShow();
  std::filesystem::path m_programFile;
};

extern TAboutBox* AboutBox;
