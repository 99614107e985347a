#pragma once
// The main window "メッセージ": lists the archived messages of one box newest
// first, shows the selected message's body, filters the list by a text and
// deletes messages with the Delete key. It holds the account credentials for
// the whole run and keeps them in the settings file.
#include <QMainWindow>
#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <string>

#include "app/CKeyReleaseGate.h"
#include "ids/MessageId.h"
#include "store/OwnedMessageIds.h"

class QAction;
class QFrame;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QToolBar;
class QTreeView;
class CSearchIndexBuilder;
class TMessageListModel;

class TMessageDiary_Form : public QMainWindow {
  Q_OBJECT
 public:
  // Loads the credentials from `settingsPath` and opens the archive in the
  // current directory, creating it and its tables when missing.
  explicit TMessageDiary_Form(std::filesystem::path settingsPath, QWidget* parent = nullptr);
  // Uses the settings file that belongs to the running program.
  explicit TMessageDiary_Form(QWidget* parent = nullptr);
  ~TMessageDiary_Form() override;

  // The account: narrow texts, read by the account and progress dialogs.
  std::string AccountEmail;
  std::string AccountPassword;
  // [Archive] KeepPages of the settings file: keep the pages a retrieval
  // receives in the page file beside the archive.
  bool KeepPages = true;

  // Writes both credentials to the settings file; throws CIniFileError.
  void SaveSettings();
  const std::filesystem::path& SettingsPath() const { return m_settingsPath; }

  // Which box the list shows: 0 inbox, 1 outbox.
  std::uint8_t CurrentBox = 0;
  // One identifier per row, in row order; the window owns the values.
  OwnedMessageIds MessageIds;

  void SetCurrentBox(std::uint8_t box);
  void ClearMessageList();
  void ClearMessageIds();

  // Handlers of the actions and controls.
  void MessageOpenInboxExecute();
  void MessageOpenOutboxExecute();
  void MessageRetrieveExecute();
  void MessageQuickRetrieveExecute();
  void SettingAccountExecute();
  void HelpAboutExecute();
  void OpenFootprintExecute();
  void MessageDiray_ListViewSelectItem(const QModelIndex& item, bool selected);
  void MessageDiray_ListViewKeyUp(int key);
  void Find_ButtonClick();
  void FindText_EditKeyUp(int key);

  // Actions shared by the menu bar and the tool bar.
  QAction* MessageQuickRetrieve;
  QAction* MessageRetrieve;
  QAction* MessageOpenInbox;
  QAction* MessageOpenOutbox;
  QAction* SettingAccount;
  QAction* HelpAbout;
  QAction* OpenFootprint;
  QAction* FileExit1;

  // Controls.
  QToolBar* ActionToolBar;
  QFrame* Client_Panel;
  QFrame* Menu_Panel;
  QLineEdit* FindText_Edit;
  QPushButton* Find_Button;
  QFrame* Main_Panel;
  QSplitter* ListMemo_Splitter;
  QFrame* List_Panel;
  QTreeView* MessageDiray_ListView;
  QFrame* View_Panel;
  QPlainTextEdit* MessageDiary_Memo;

 signals:
  // The window was closed: the program ends.
  void Closed();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateActions();
  void CreateMenuBar();
  void CreateToolBar();
  void CreateControls();
  void FormShow();
  void LoadSettings();
  // Empties the list and fills it again from the box `box` (whole, or
  // filtered by `text` when it is not empty), scrolled to its top.
  void RefillList(std::uint8_t box, const std::string& text);
  void FillList(std::uint8_t box, const std::string& text);
  // The error display's text for a delete that did not run.
  static QString DeleteFailureText(const std::string& archiveError);
  // Shows the account dialog first when neither credential is set.
  void AskForAccountWhenMissing();
  // Whether the list can be filtered by `text`; says why not when it cannot.
  bool FilterFits(const std::string& text);
  int SelectedRow() const;

  std::filesystem::path m_settingsPath;
  TMessageListModel* m_listModel;
  CKeyReleaseGate m_keyUps;  // the list's and the filter box's key-ups
  // Keeps the archive's search index in step in the background; until it is,
  // the filter reads the archive itself.
  std::unique_ptr<CSearchIndexBuilder> m_searchIndex;
};

extern TMessageDiary_Form* MessageDiary_Form;
