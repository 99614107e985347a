#pragma once
// The progress dialog "受信進捗状況": starts a retrieval run, shows its stages
// and counts, and lets the user cancel it.
//
// It is the run's reporter: the worker's reports arrive on the main thread
// while the worker waits. The dialog holds the latest worker only through a
// handle, which stays valid after the worker has deleted itself.
#include <QDialog>
#include <functional>
#include <string>

#include "retrieval/CRetrieveReporter.h"
#include "retrieval/Credentials.h"
#include "retrieval/RetrieveSettings.h"
#include "retrieval/TThreadHandle.h"

class QLabel;
class QProgressBar;
class QPushButton;

class TRetrieveProgress_Form : public QDialog, private CRetrieveReporter {
  Q_OBJECT
 public:
  explicit TRetrieveProgress_Form(QWidget* parent = nullptr);
  ~TRetrieveProgress_Form() override;  // stops a run still winding down and waits for it

  // Where the dialog reads the account when a run starts (the main window's
  // AccountEmail and AccountPassword).
  void SetCredentialSource(std::function<Credentials()> source);
  // Where runs go: the archive file, the site and the pause between page
  // requests (defaults: "mixi_001.db" in the current directory, the site
  // itself, 1000 ms). The account in `settings` is ignored: it comes from
  // the credential source at every start.
  void SetRunSettings(const RetrieveSettings& settings);
  const RetrieveSettings& RunSettings() const { return m_runSettings; }

  // Full and quick retrieval under the modal dialog; return when it closes.
  int StartRetrieve();
  int StartQuickRetrieve();

  // The latest run, also after it has ended: a front end can wait for it.
  TThreadHandle CurrentRun() const { return worker; }

 protected:
  void showEvent(QShowEvent* event) override;

 public slots:
  // Every way the dialog closes (button, Esc, the window manager's close)
  // passes here.
  void done(int result) override;

 private slots:
  void Cancel_ButtonClick();

 private:
  int Start(RetrieveMode mode);
  void WaitForEarlierRun();
  void FormShow();
  void FormClose();

  // CRetrieveReporter, called on the main thread by the worker.
  void MarkRunning() override;
  void ShowProgress(RetrieveStage stage, int listCount, int doneCount) override;
  void ShowOutcome(const RunOutcome& outcome) override;
  void MarkFinished() override;

  // The count text on the line under the stage text, above its bar.
  void ShowCountText(const std::wstring& text);
  // Why the run failed, in the place of the count text and its bar.
  void ShowFailureLine();

  QLabel* Process_Label;
  QProgressBar* Process_ProgressBar;
  QLabel* Progress_Label;
  QProgressBar* Progress_ProgressBar;
  QPushButton* Cancel_Button;

  TThreadHandle worker;  // the latest run; touched for a stop request only while `running`
  bool running = false;
  // What the current run could not get: said in the finish text.
  int m_failedIds = 0;
  int m_failedListPages = 0;
  // Why the current run failed, shown under the error stage text.
  std::wstring m_failureLine;

  std::function<Credentials()> m_credentialSource;
  RetrieveSettings m_runSettings;
};

extern TRetrieveProgress_Form* RetrieveProgress_Form;
