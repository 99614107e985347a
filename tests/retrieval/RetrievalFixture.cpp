/*
 * Runs the real progress dialog against the loopback site and reads the results back from the
 * archive file. The constructor points the dialog's settings at the site and gives it a credential
 * source that reads `account` whenever a run starts. WhileModal drives a blocking start call by
 * polling a step from the modal event loop, and CloseWhenFinished, RunToEnd and RunActingAt are
 * steps built on it. The tests call WaitForRunEnd after each run, before they read the archive
 * through Stored or StoredIds.
 */
#include "tests/retrieval/RetrievalFixture.h"

#include <sqlite3.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>

#include "ids/MessageId.h"
#include "platform/TextConvert.h"

// QString::toStdString gives UTF-8.
std::string ToUtf8(const QString& text) { return text.toStdString(); }

// `archive` is set before Settings() reads it, and the credential source captures `this` and
// returns `account` when asked, so a later UseAccount reaches the next run.
RetrievalFixture::RetrievalFixture() {
  archive = dir.file("mixi_001.db");
  site.SetCredentials(kEmail, kPassword);
  form = std::make_unique<TRetrieveProgress_Form>();
  form->SetCredentialSource([this] { return account; });
  form->SetRunSettings(Settings());
  dialog = form.get();
}

RetrievalFixture::~RetrievalFixture() { form.reset(); }

// 32 hex digits: eight from 0x1000 + n, twenty zeros, then four from n. For n = 2 that is
// "00001002", the zeros, then "0002", and the 33rd byte holds the terminator.
std::string RetrievalFixture::IdOf(int n) {
  char id[33];
  std::snprintf(id, sizeof id, "%08x00000000000000000000%04x", 0x1000 + n, n);
  return id;
}

FakeMixiServer::Message RetrievalFixture::MakeMessage(int n) {
  FakeMixiServer::Message m;
  m.id = IdOf(n);
  // Users cycle over seven ids, 100 to 106, and each nickname is built from the same number.
  m.userId = 100 + n % 7;
  m.nickname = "ユーザー" + std::to_string(100 + n % 7);
  m.title = "件名 " + std::to_string(n);
  m.year = 2009;
  m.month = 1;
  // n counts minutes from the first day's midnight, so a later n is newer; n = 1500 is day 2 at
  // 01:00.
  m.day = 1 + n / 1440;
  m.hour = (n / 60) % 24;
  m.minute = n % 60;
  m.bodyLines = {"本文 " + std::to_string(n), "second line"};
  return m;
}

void RetrievalFixture::AddMessages(Box box, int first, int last) {
  for (int n = first; n <= last; ++n) site.AddMessage(box, MakeMessage(n));
}

RetrieveSettings RetrievalFixture::Settings(std::chrono::milliseconds pause) const {
  RetrieveSettings settings;
  settings.archiveFileName = archive.wstring();
  settings.host = L"127.0.0.1";
  settings.port = static_cast<std::uint16_t>(site.port());
  settings.pause = pause;
  return settings;
}

void RetrievalFixture::UseAccount(const std::string& email, const std::string& password) {
  account = Credentials{email, password};
}

void RetrievalFixture::WhileModal(const std::function<int()>& start, const std::function<bool()>& step) {
  bool done = false;
  QElapsedTimer clock;
  clock.start();
  QTimer timer;
  // The timer ticks inside the modal event loop that `start` enters. Once `done` is set, later
  // ticks do nothing; after 60 s the test fails and the modal window is closed so that `start` can
  // return.
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (done) return;
    if (step()) {
      done = true;
    } else if (clock.elapsed() > 60000) {
      ADD_FAILURE() << "the dialog did not reach the expected state";
      done = true;
      if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    }
  });
  timer.start(5);
  start();
  timer.stop();
  // A `done` that is still false means `start` returned before any step reported success.
  EXPECT_TRUE(done) << "the modal window closed before the test was done with it";
}

std::function<bool()> RetrievalFixture::CloseWhenFinished(DialogView* last) {
  return [this, last] {
    // The button reads "閉じる" only once the run has ended, so until then the step keeps waiting.
    if (ToUtf8(Button()->text()) != "閉じる") return false;
    if (last) *last = View();
    Button()->click();
    return true;
  };
}

DialogView RetrievalFixture::RunToEnd(bool quick) {
  DialogView last;
  WhileModal([&] { return quick ? dialog->StartQuickRetrieve() : dialog->StartRetrieve(); }, CloseWhenFinished(&last));
  WaitForRunEnd();
  return last;
}

DialogView RetrievalFixture::RunActingAt(const std::string& target, const std::function<void()>& act) {
  site.SetFault(target, FakeMixiServer::Fault::Silent, 1);
  DialogView last;
  bool acted = false;
  WhileModal([&] { return form->StartRetrieve(); },
             [&] {
               if (acted) return CloseWhenFinished(&last)();
               // The Silent fault holds the one matching request, so the run waits here until
               // ReleaseSilent lets the page go.
               if (!Requested(target)) return false;
               act();
               acted = true;
               site.ReleaseSilent();
               return false;
             });
  WaitForRunEnd();
  return last;
}

QPushButton* RetrievalFixture::Button() const { return dialog->findChild<QPushButton*>("Cancel_Button"); }

DialogView RetrievalFixture::View() const {
  DialogView view;
  view.process = ToUtf8(dialog->findChild<QLabel*>("Process_Label")->text());
  view.progress = ToUtf8(dialog->findChild<QLabel*>("Progress_Label")->text());
  const auto* processBar = dialog->findChild<QProgressBar*>("Process_ProgressBar");
  const auto* progressBar = dialog->findChild<QProgressBar*>("Progress_ProgressBar");
  view.processPosition = processBar->value();
  view.progressPosition = progressBar->value();
  view.progressMaximum = progressBar->maximum();
  view.button = ToUtf8(Button()->text());
  view.buttonEnabled = Button()->isEnabled();
  return view;
}

void RetrievalFixture::WaitForRunEnd() const {
  ASSERT_TRUE(dialog->CurrentRun().WaitFor(std::chrono::seconds(60))) << "the run did not end";
}

std::vector<StoredMessage> RetrievalFixture::Stored(Box box) const {
  std::vector<StoredMessage> rows;
  sqlite3* db = nullptr;
  // A failed open can still leave a handle, which is closed here; the result is then an empty
  // list.
  if (sqlite3_open_v2(archive.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return rows;
  }
  const std::string table = box == Box::Inbox ? "mixi_inbox" : "mixi_outbox";
  // The LEFT JOIN keeps messages whose user has no row in mixi_users; their nickname reads as null
  // and becomes an empty string in `text`.
  const std::string sql = "SELECT message_id, " + table + ".user_id, nickname, title, date_time, body FROM " + table +
                          " LEFT JOIN mixi_users ON " + table + ".user_id = mixi_users.user_id ORDER BY date_time;";
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
    auto text = [&](int column) {
      const auto* value = static_cast<const char16_t*>(sqlite3_column_text16(statement, column));
      return value ? platform::WideToNarrow(platform::Utf16ToWide(value)) : std::string();
    };
    while (sqlite3_step(statement) == SQLITE_ROW) {
      StoredMessage row;
      // Only a 16-byte blob is turned into an id; any other size leaves `id` empty.
      if (sqlite3_column_bytes(statement, 0) == 16) {
        MessageIdToString(FromImage(sqlite3_column_blob(statement, 0)), row.id);
      }
      row.userId = sqlite3_column_int(statement, 1);
      row.nickname = text(2);
      row.title = text(3);
      row.dateTime = text(4);
      row.body = text(5);
      rows.push_back(row);
    }
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return rows;
}

std::set<std::string> RetrievalFixture::StoredIds(Box box) const {
  std::set<std::string> ids;
  // The set drops duplicate ids, and all rows with an empty id collapse into one entry.
  for (const auto& row : Stored(box)) ids.insert(row.id);
  return ids;
}

std::vector<std::string> RetrievalFixture::Targets(const std::string& prefix) const {
  std::vector<std::string> matching;
  for (const auto& target : site.Targets()) {
    // An rfind from position 0 is a prefix test, so an empty prefix matches every target.
    if (target.rfind(prefix, 0) == 0) matching.push_back(target);
  }
  return matching;
}
