/*
 * Builds the main window. Actions are shared by the menu bar and tool bar, and the window holds a
 * search box, with a list above a read-only memo in a vertical splitter. Construction loads the
 * account and keep-pages settings, opens the archive and starts a search-index rebuild if one is
 * due. CurrentBox (0 inbox, 1 outbox) picks which archive listing, search, body load or delete
 * each command uses. The list model's rows and MessageIds are filled by the same listing and
 * cleared together. Key-up handlers run only through eventFilter and CKeyReleaseGate, and every
 * handler runs under RunHandler.
 */
#include "app/TMessageDiary_Form.h"

#include <QAction>
#include <QCloseEvent>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/CIniFile.h"
#include "app/CArchiveFailure.h"
#include "app/HandlerGuard.h"
#include "ui/AccountTexts.h"
#include "ui/PanelLayout.h"
#include "ui/PavokeFonts.h"
#include "platform/KeepPagesSetting.h"
#include "platform/SettingsLocation.h"
#include "app/TAboutBox.h"
#include "app/TListViewItems.h"
#include "app/TMemoLines.h"
#include "app/TMenuItemAction.h"
#include "app/TMessageListModel.h"
#include "app/TPavokeApplication.h"
#include "app/TmixiAcount_Form.h"
#include "app/VirtualKey.h"
#include "ui/WindowPlacement.h"
#include "footprint/TFootprintBrowser_Form.h"
#include "platform/TextConvert.h"
#include "retrieval/TRetrieveProgress_Form.h"
#include "store/CMixiArchive.h"
#include "store/CSearchIndexBuilder.h"

// Published by CApplicationForms; the progress dialog's credential callback reads the account
// through it.
TMessageDiary_Form* MessageDiary_Form = nullptr;

namespace {

// LoadSettings and SaveSettings must use the same section and key names, or a saved account would
// not be read back.
const char* const SETTINGS_SECTION = "Account";
const char* const EMAIL_KEY = "Email";
const char* const PASSWORD_KEY = "Password";

// A checkable action toggles itself when triggered; the box actions' check
// marks are set by SetCurrentBox only, so the handlers undo that toggle first.
void UndoAutomaticCheck(QAction* action) { action->setChecked(!action->isChecked()); }

}  // namespace

TMessageDiary_Form::TMessageDiary_Form(QWidget* parent)
    : TMessageDiary_Form(settings::DefaultSettingsPath(), parent) {}

TMessageDiary_Form::TMessageDiary_Form(std::filesystem::path settingsPath, QWidget* parent)
    : QMainWindow(parent), m_settingsPath(std::move(settingsPath)), m_listModel(new TMessageListModel(this)) {
  setObjectName(QStringLiteral("MessageDiary_Form"));
  setWindowTitle(QStringLiteral("メッセージ"));
  setFont(PavokeFonts::FormFont());
  resize(842, 674);
  setContextMenuPolicy(Qt::NoContextMenu);  // the tool bar cannot be hidden
  CreateActions();
  CreateMenuBar();
  CreateToolBar();
  CreateControls();

  // Settings are loaded first. If opening the archive fails, the SQLite error leaves the
  // constructor as a CArchiveFailure that names the archive path.
  LoadSettings();
  NamingTheArchive([] { CMixiArchive().open(); });
  // Built only after the archive has opened.
  m_searchIndex = std::make_unique<CSearchIndexBuilder>(ARCHIVE_FILE_NAME);
  m_searchIndex->RebuildWhenNeeded();
}

TMessageDiary_Form::~TMessageDiary_Form() {
  m_searchIndex.reset();  // stops a rebuild in progress
  ClearMessageIds();
}

void TMessageDiary_Form::CreateActions() {
  // Each action is owned by the window and carries its menu's name in the "category" property.
  auto action = [this](const char* name, const QString& category, const QString& caption) {
    auto* created = new QAction(caption, this);
    created->setObjectName(QString::fromLatin1(name));
    created->setProperty("category", category);
    return created;
  };
  const QString message = QStringLiteral("メッセージ");
  MessageQuickRetrieve = action("MessageQuickRetrieve", message, QStringLiteral("クイック受信(&Q)"));
  MessageRetrieve = action("MessageRetrieve", message, QStringLiteral("受信(&R)"));
  MessageOpenInbox = action("MessageOpenInbox", message, QStringLiteral("受信トレイを開く(&I)"));
  MessageOpenOutbox = action("MessageOpenOutbox", message, QStringLiteral("送信トレイを開く(&O)"));
  SettingAccount = action("SettingAccount", QStringLiteral("設定"), QStringLiteral("アカウント(&A)"));
  HelpAbout = action("HelpAbout", QStringLiteral("ヘルプ"), QStringLiteral("バージョン情報(&A)"));
  OpenFootprint = action("OpenFootprint", QStringLiteral("ファイル"), QStringLiteral("足あとを追う(&F)"));
  FileExit1 = action("FileExit1", QStringLiteral("ファイル"), QStringLiteral("終了(&X)"));

  // Only the two box actions are checkable; their check marks are set only through SetCurrentBox.
  MessageOpenInbox->setCheckable(true);
  MessageOpenOutbox->setCheckable(true);
  // Hidden, so its File menu entry does not show.
  OpenFootprint->setVisible(false);
  FileExit1->setToolTip(QStringLiteral("終了"));
  FileExit1->setStatusTip(QStringLiteral("アプリケーションを終了する"));

  connect(MessageQuickRetrieve, &QAction::triggered, this,
          Guarded(this, &TMessageDiary_Form::MessageQuickRetrieveExecute));
  connect(MessageRetrieve, &QAction::triggered, this,
          Guarded(this, &TMessageDiary_Form::MessageRetrieveExecute));
  connect(MessageOpenInbox, &QAction::triggered, this,
          Guarded(this, &TMessageDiary_Form::MessageOpenInboxExecute));
  connect(MessageOpenOutbox, &QAction::triggered, this,
          Guarded(this, &TMessageDiary_Form::MessageOpenOutboxExecute));
  connect(SettingAccount, &QAction::triggered, this,
          Guarded(this, &TMessageDiary_Form::SettingAccountExecute));
  connect(HelpAbout, &QAction::triggered, this, Guarded(this, &TMessageDiary_Form::HelpAboutExecute));
  connect(OpenFootprint, &QAction::triggered, this, Guarded(this, &TMessageDiary_Form::OpenFootprintExecute));
  connect(FileExit1, &QAction::triggered, this, &QWidget::close);
}

void TMessageDiary_Form::CreateMenuBar() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("ActionMainMenuBar"));
  bar->setFont(PavokeFonts::MenuFont());
  bar->setFixedHeight(29);

  auto menu = [bar](const QString& title, const char* name) {
    QMenu* created = bar->addMenu(title);
    created->setObjectName(QString::fromLatin1(name));
    created->setFont(PavokeFonts::MenuFont());
    return created;
  };
  QMenu* file = menu(QStringLiteral("ファイル(&F)"), "File_Menu");
  file->addAction(OpenFootprint);
  file->addAction(FileExit1);

  QMenu* message = menu(QStringLiteral("メッセージ(&M)"), "Message_Menu");
  message->addAction(MessageQuickRetrieve);
  // The menu shows its own caption and mnemonic for Retrieve and Account, while the tool bar uses
  // the shared action's caption; the menu item follows the action's state.
  message->addAction(new TMenuItemAction(QStringLiteral("受信(&Z)"), MessageRetrieve, this));
  message->addAction(MessageOpenInbox);
  message->addAction(MessageOpenOutbox);

  QMenu* setting = menu(QStringLiteral("設定(&S)"), "Setting_Menu");
  setting->addAction(new TMenuItemAction(QStringLiteral("アカウント(&Z)"), SettingAccount, this));

  QMenu* help = menu(QStringLiteral("ヘルプ(&H)"), "Help_Menu");
  help->addAction(HelpAbout);
}

void TMessageDiary_Form::CreateToolBar() {
  ActionToolBar = addToolBar(QStringLiteral("ActionToolBar"));
  ActionToolBar->setObjectName(QStringLiteral("ActionToolBar"));
  // Fixed in place; with the window's no-context-menu policy, the tool bar cannot be moved,
  // floated or hidden.
  ActionToolBar->setMovable(false);
  ActionToolBar->setFloatable(false);
  ActionToolBar->setFixedHeight(24);
  ActionToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  ActionToolBar->addAction(MessageOpenInbox);
  ActionToolBar->addAction(MessageOpenOutbox);
  ActionToolBar->addAction(MessageQuickRetrieve);
  ActionToolBar->addAction(MessageRetrieve);
  ActionToolBar->addAction(SettingAccount);
}

void TMessageDiary_Form::CreateControls() {
  Client_Panel = Panel("Client_Panel", this);
  setCentralWidget(Client_Panel);
  QVBoxLayout* client = FillLayout(Client_Panel);

  Menu_Panel = Panel("Menu_Panel", Client_Panel);
  Menu_Panel->setFixedHeight(41);
  FindText_Edit = new QLineEdit(Menu_Panel);
  FindText_Edit->setObjectName(QStringLiteral("FindText_Edit"));
  FindText_Edit->setGeometry(8, 8, 217, 20);
  // Qt would cut a longer paste at 32767 characters without a word; no text
  // over the search's limit can be searched for, and FilterFits says so.
  FindText_Edit->setMaxLength(static_cast<int>(CMixiArchive::FilterLimitBytes()));
  // Key events of the edit go through eventFilter, so Enter runs the search on key-up.
  FindText_Edit->installEventFilter(this);
  Find_Button = new QPushButton(QStringLiteral("絞込み"), Menu_Panel);
  Find_Button->setObjectName(QStringLiteral("Find_Button"));
  Find_Button->setGeometry(232, 8, 75, 25);
  connect(Find_Button, &QPushButton::clicked, this, Guarded(this, &TMessageDiary_Form::Find_ButtonClick));
  client->addWidget(Menu_Panel);

  Main_Panel = Panel("Main_Panel", Client_Panel);
  client->addWidget(Main_Panel, 1);
  ListMemo_Splitter = new QSplitter(Qt::Vertical, Main_Panel);
  ListMemo_Splitter->setObjectName(QStringLiteral("ListMemo_Splitter"));
  ListMemo_Splitter->setHandleWidth(2);
  ListMemo_Splitter->setChildrenCollapsible(false);
  FillLayout(Main_Panel)->addWidget(ListMemo_Splitter);

  List_Panel = Panel("List_Panel", ListMemo_Splitter);
  MessageDiray_ListView = new QTreeView(List_Panel);
  MessageDiray_ListView->setObjectName(QStringLiteral("MessageDiray_ListView"));
  MessageDiray_ListView->setModel(m_listModel);
  MessageDiray_ListView->setRootIsDecorated(false);
  MessageDiray_ListView->setItemsExpandable(false);
  MessageDiray_ListView->setUniformRowHeights(true);
  MessageDiray_ListView->setAllColumnsShowFocus(true);
  MessageDiray_ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
  MessageDiray_ListView->setSelectionMode(QAbstractItemView::SingleSelection);
  MessageDiray_ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  MessageDiray_ListView->setTextElideMode(Qt::ElideRight);
  MessageDiray_ListView->header()->setStretchLastSection(false);
  MessageDiray_ListView->header()->setSectionsMovable(false);
  MessageDiray_ListView->setColumnWidth(TMessageListModel::NicknameColumn, 100);
  MessageDiray_ListView->setColumnWidth(TMessageListModel::TitleColumn, 500);
  MessageDiray_ListView->setColumnWidth(TMessageListModel::DateTimeColumn, 150);
  MessageDiray_ListView->installEventFilter(this);
  // selectionChanged lists every cell of each row; only column 0 is passed on, so each row is
  // handled once. Deselected rows come first and load nothing.
  connect(MessageDiray_ListView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection& selected, const QItemSelection& deselected) {
            RunHandler([&] {
              for (const QModelIndex& index : deselected.indexes())
                if (index.column() == 0) MessageDiray_ListViewSelectItem(index, false);
              for (const QModelIndex& index : selected.indexes())
                if (index.column() == 0) MessageDiray_ListViewSelectItem(index, true);
            });
          });
  FillLayout(List_Panel)->addWidget(MessageDiray_ListView);

  View_Panel = Panel("View_Panel", ListMemo_Splitter);
  MessageDiary_Memo = new QPlainTextEdit(View_Panel);
  MessageDiary_Memo->setObjectName(QStringLiteral("MessageDiary_Memo"));
  MessageDiary_Memo->setReadOnly(true);
  MessageDiary_Memo->setFont(PavokeFonts::FixedFont());
  MessageDiary_Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FillLayout(View_Panel)->addWidget(MessageDiary_Memo);

  // Adding the panels in this order puts the list on top and the memo below.
  ListMemo_Splitter->addWidget(List_Panel);
  ListMemo_Splitter->addWidget(View_Panel);
  ListMemo_Splitter->setStretchFactor(0, 0);
  // Only the memo grows when the window is resized. 674 is the window's starting height, so the
  // list gets 257 pixels and the memo 417.
  ListMemo_Splitter->setStretchFactor(1, 1);
  ListMemo_Splitter->setSizes({257, 674 - 257});
}

// --- Settings --------------------------------------------------------------

void TMessageDiary_Form::LoadSettings() {
  const CIniFile ini(m_settingsPath);
  // Missing keys read as empty, which AskForAccountWhenMissing treats as no account.
  AccountEmail = ini.ReadString(SETTINGS_SECTION, EMAIL_KEY, "");
  AccountPassword = ini.ReadString(SETTINGS_SECTION, PASSWORD_KEY, "");
  KeepPages = settings::KeepPages(ini);
}

void TMessageDiary_Form::SaveSettings() {
  CIniFile ini(m_settingsPath);
  // Only the account is written here, under the same keys that LoadSettings reads.
  ini.WriteString(SETTINGS_SECTION, EMAIL_KEY, AccountEmail);
  ini.WriteString(SETTINGS_SECTION, PASSWORD_KEY, AccountPassword);
  ini.UpdateFile();
}

// --- Showing and closing ---------------------------------------------------

void TMessageDiary_Form::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Only shows that the program asks for place the window; a spontaneous show from the window
  // system does not.
  if (!event->spontaneous()) RunHandler([this] { FormShow(); });
}

void TMessageDiary_Form::FormShow() { PlaceOnWorkArea(*this); }

void TMessageDiary_Form::closeEvent(QCloseEvent* event) {
  QMainWindow::closeEvent(event);
  // The base class runs first, and Closed is emitted only if the close was accepted.
  if (event->isAccepted()) emit Closed();
}

// --- Box, list and memo ----------------------------------------------------

void TMessageDiary_Form::SetCurrentBox(std::uint8_t box) {
  // A box other than 0 or 1 clears both check marks.
  CurrentBox = box;
  MessageOpenInbox->setChecked(box == 0);
  MessageOpenOutbox->setChecked(box == 1);
}

void TMessageDiary_Form::ClearMessageList() {
  m_listModel->Clear();
  ClearMessageIds();
}

void TMessageDiary_Form::ClearMessageIds() {
  MessageIds.clear();
}

void TMessageDiary_Form::RefillList(std::uint8_t box, const std::string& text) {
  // The model's rows go first, then MessageIds, so no row is left behind with an identifier that
  // has been cleared.
  ClearMessageList();
  // The view keeps its scroll position across a refill; a new list starts at
  // its newest rows, also when the fill fails halfway.
  MessageDiray_ListView->scrollToTop();
  // If the archive throws halfway, the rows added so far stay, because TListViewItems hands them
  // to the model when it is destroyed during unwinding.
  NamingTheArchive([&] { FillList(box, text); });
}

void TMessageDiary_Form::FillList(std::uint8_t box, const std::string& text) {
  // `items` lives until the function returns; its destructor moves the gathered rows into the
  // model on every way out.
  TListViewItems items(*m_listModel);
  CMixiArchive archive;
  // Empty text lists the whole box; any other text searches it. A box other than 0 or 1 adds
  // nothing.
  if (text.empty()) {
    if (box == 0) archive.listInbox(&items, MessageIds);
    if (box == 1) archive.listOutbox(&items, MessageIds);
    return;
  }
  // The edit's UTF-8 text is converted to the wide form that the search takes.
  const std::wstring wide = platform::NarrowToWide(text);
  if (box == 0) archive.findInbox(&items, MessageIds, wide);
  if (box == 1) archive.findOutbox(&items, MessageIds, wide);
}

void TMessageDiary_Form::MessageOpenInboxExecute() {
  // Reverts Qt's own toggle. The check mark moves only after the refill, so if the refill throws,
  // both the marks and CurrentBox stay as they were.
  UndoAutomaticCheck(MessageOpenInbox);
  RefillList(0, "");
  SetCurrentBox(0);
}

void TMessageDiary_Form::MessageOpenOutboxExecute() {
  UndoAutomaticCheck(MessageOpenOutbox);
  RefillList(1, "");
  SetCurrentBox(1);
}

void TMessageDiary_Form::MessageDiray_ListViewSelectItem(const QModelIndex& item, bool selected) {
  // Deselections and invalid items load nothing, so the memo keeps its body.
  if (!selected || !item.isValid()) return;
  const MessageId* id = m_listModel->Data(item.row());
  // A row without a MessageId has no body to load.
  if (id == nullptr) return;
  TMemoLines lines(*MessageDiary_Memo);
  CMixiArchive archive;
  NamingTheArchive([&] {
    if (CurrentBox == 0) archive.loadInboxBody(*id, &lines);
    if (CurrentBox == 1) archive.loadOutboxBody(*id, &lines);
  });
}

void TMessageDiary_Form::Find_ButtonClick() {
  // The search runs only while a box is open; otherwise only the check marks are set again.
  if (CurrentBox == 0 || CurrentBox == 1) {
    const std::string text = FindText_Edit->text().toStdString();
    // Text that is too long shows a warning and leaves the list untouched.
    if (!FilterFits(text)) return;
    RefillList(CurrentBox, text);
    // Another program may have changed the archive since the window opened.
    if (!text.empty()) m_searchIndex->RebuildWhenNeeded();
  }
  // Sets the check marks for the current box again, whether or not the search ran.
  SetCurrentBox(CurrentBox);
}

bool TMessageDiary_Form::FilterFits(const std::string& text) {
  if (CMixiArchive::FilterFits(platform::NarrowToWide(text))) return true;
  // The search's limit counts bytes of UTF-8: a kana or kanji takes three.
  const qulonglong bytes = CMixiArchive::FilterLimitBytes() - 2;
  // For example, a limit of 302 bytes shows 300 half-width and 100 full-width characters.
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Pavoke"),
                  QStringLiteral("絞込みの文字列が長すぎます。半角で %1 文字、全角で %2 文字ほどまでにしてください。")
                      .arg(bytes)
                      .arg(bytes / 3),
                  QMessageBox::Ok, this);
  box.setObjectName(QStringLiteral("FilterTooLong_MessageBox"));
  // Plain text, so the message is never read as markup.
  box.setTextFormat(Qt::PlainText);
  box.exec();
  return false;
}

void TMessageDiary_Form::FindText_EditKeyUp(int key) {
  // Enter on key-up runs the same search as the button.
  if (key == VK_RETURN) Find_ButtonClick();
}

int TMessageDiary_Form::SelectedRow() const {
  const QModelIndexList rows = MessageDiray_ListView->selectionModel()->selectedRows();
  // Returns -1 when nothing is selected; with single selection there is at most one row.
  return rows.isEmpty() ? -1 : rows.first().row();
}

void TMessageDiary_Form::MessageDiray_ListViewKeyUp(int key) {
  if (key != VK_DELETE) return;
  const int row = SelectedRow();
  // Delete with nothing selected, or on a row without a MessageId, does nothing.
  if (row < 0) return;
  MessageId* id = m_listModel->Data(row);
  if (id == nullptr) return;

  CMixiArchive archive;
  bool deleted = false;
  // `deleted` stays false for a box other than 0 or 1; a throw leaves through NamingTheArchive
  // before the row is touched.
  NamingTheArchive([&] {
    if (CurrentBox == 0) deleted = archive.deleteInboxMessage(*id);
    if (CurrentBox == 1) deleted = archive.deleteOutboxMessage(*id);
  });
  if (!deleted) {
    // The row stays, and the user learns why the message is still there.
    TPavokeApplication::ShowException(DeleteFailureText(archive.lastError()));
    return;
  }

  // The row goes without selecting another one (the list view would select
  // its neighbour), so the memo keeps the deleted message's body.
  QItemSelectionModel* selection = MessageDiray_ListView->selectionModel();
  selection->clearSelection();
  // For example, deleting row 2 of 5 makes row 3 current, and deleting row 4 of 5 makes row 3
  // current; with one row, the index is -1 and invalid. NoUpdate moves the current index without
  // selecting it.
  const int neighbour = row + 1 < m_listModel->rowCount() ? row + 1 : row - 1;
  selection->setCurrentIndex(m_listModel->index(neighbour, 0), QItemSelectionModel::NoUpdate);
  // The row goes before its identifier, so the model never holds a row whose MessageId has been
  // erased.
  m_listModel->RemoveRow(row);
  MessageIds.erase(id);
}

QString TMessageDiary_Form::DeleteFailureText(const std::string& archiveError) {
  const QString lead = QStringLiteral("メッセージを削除できませんでした。\n");
  // No error from the archive: the message was not there (another program
  // deleted it meanwhile).
  if (archiveError.empty()) return lead + QStringLiteral("このメッセージはアーカイブにありません。");
  // Worded like any window archive error: the archive path, ": ", then the archive's text.
  return lead + QString::fromUtf8(CArchiveFailure(CArchiveFailure::WindowArchivePath(), archiveError).what());
}

bool TMessageDiary_Form::eventFilter(QObject* watched, QEvent* event) {
  // Every event of the two controls passes through IsKeyUp so that it can track presses and focus
  // loss; only a matching key release reaches a handler.
  if ((watched == MessageDiray_ListView || watched == FindText_Edit) && m_keyUps.IsKeyUp(watched, *event)) {
    // The cast is reached only for a key release, the only event for which IsKeyUp returns true.
    const int code = VirtualKeyCode(*static_cast<QKeyEvent*>(event));
    if (watched == MessageDiray_ListView) RunHandler([&] { MessageDiray_ListViewKeyUp(code); });
    if (watched == FindText_Edit) RunHandler([&] { FindText_EditKeyUp(code); });
  }
  // Nothing is consumed here; the controls still get every event.
  return QMainWindow::eventFilter(watched, event);
}

// --- Commands --------------------------------------------------------------

void TMessageDiary_Form::AskForAccountWhenMissing() {
  // Either field being set counts as an account; only when both are empty does the window ask.
  if (!AccountEmail.empty() || !AccountPassword.empty()) return;
  QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Pavoke"), MissingAccountText(),
                  QMessageBox::Ok, this);
  box.setObjectName(QStringLiteral("MissingAccount_MessageBox"));
  box.exec();
  // The account dialog opens after the message box; the retrieve then starts whatever the user
  // entered or cancelled.
  SettingAccountExecute();
}

void TMessageDiary_Form::MessageRetrieveExecute() {
  AskForAccountWhenMissing();
  RetrieveProgress_Form->StartRetrieve();
}

void TMessageDiary_Form::MessageQuickRetrieveExecute() {
  AskForAccountWhenMissing();
  RetrieveProgress_Form->StartQuickRetrieve();
}

// exec blocks until the account dialog closes.
void TMessageDiary_Form::SettingAccountExecute() { mixiAcount_Form->exec(); }

void TMessageDiary_Form::HelpAboutExecute() {
  // The box is modeless; raise and activateWindow bring an already open box to the front.
  AboutBox->show();
  AboutBox->raise();
  AboutBox->activateWindow();
}

void TMessageDiary_Form::OpenFootprintExecute() {
  // Shown without being activated, so the keyboard focus stays where it was.
  FootprintBrowser_Form->show();
  FootprintBrowser_Form->raise();
}
