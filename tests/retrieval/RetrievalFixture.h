#pragma once
// A retrieval under the real progress dialog (offscreen), against the
// loopback stand-in of the site, into a real archive in a temporary folder.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "retrieval/RetrieveSettings.h"
#include "retrieval/TRetrieveProgress_Form.h"
#include "tests/support/FakeMixiServer.h"
#include "tests/support/TempDir.h"

using Box = FakeMixiServer::Box;

// What the dialog shows at one moment.
struct DialogView {
  std::string process;   // Process_Label
  std::string progress;  // Progress_Label
  int processPosition = 0;
  int progressPosition = 0;
  int progressMaximum = 0;
  std::string button;
  bool buttonEnabled = false;
};

// A stored message, read back from the archive file.
struct StoredMessage {
  std::string id;
  int userId = 0;
  std::string nickname;
  std::string title;
  std::string dateTime;
  std::string body;
};

class RetrievalFixture : public ::testing::Test {
 public:
  static constexpr const char* kEmail = "me@example.com";
  static constexpr const char* kPassword = "p&ss=1";

  // Message number `n`: id, user, texts and a date that grows with n.
  static FakeMixiServer::Message MakeMessage(int n);
  static std::string IdOf(int n);

 protected:
  RetrievalFixture();
  ~RetrievalFixture() override;

  // Puts messages first..last of a box on the site, `last` newest.
  void AddMessages(Box box, int first, int last);

  RetrieveSettings Settings(std::chrono::milliseconds pause = std::chrono::milliseconds(20)) const;
  void UseSettings(const RetrieveSettings& settings) { form->SetRunSettings(settings); }
  void UseAccount(const std::string& email, const std::string& password);

  // Runs `start` (which shows a modal window) and calls `step` every few
  // milliseconds from its event loop until `step` returns true. A step that
  // never finishes fails the test after a minute and closes the dialog.
  void WhileModal(const std::function<int()>& start, const std::function<bool()>& step);
  // The common step: once the run has ended ("閉じる"), note the view and
  // press the button.
  std::function<bool()> CloseWhenFinished(DialogView* last = nullptr);
  // A full (or quick) run to its end; returns the view just before closing.
  DialogView RunToEnd(bool quick = false);
  // A full run whose request for `target` is held unanswered once: when it
  // arrives, `act` runs (while the run waits for the page), then the page is
  // let go and the run goes to its end. Returns the view just before closing.
  DialogView RunActingAt(const std::string& target, const std::function<void()>& act);

  DialogView View() const;
  QPushButton* Button() const;
  void WaitForRunEnd() const;

  std::vector<StoredMessage> Stored(Box box) const;
  std::set<std::string> StoredIds(Box box) const;
  std::vector<std::string> Targets(const std::string& prefix) const;
  bool Requested(const std::string& target) const { return site.CountRequests(target) > 0; }

  TempDir dir;
  FakeMixiServer site;
  std::filesystem::path archive;
  std::unique_ptr<TRetrieveProgress_Form> form;
  // The dialog the helpers look at: `form`, or the program's own.
  TRetrieveProgress_Form* dialog = nullptr;
  Credentials account{kEmail, kPassword};
};

std::string ToUtf8(const QString& text);
