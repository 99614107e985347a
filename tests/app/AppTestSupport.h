#pragma once
// Helpers for the window tests: a fresh folder with the program's windows,
// archive rows, and a driver for the modal boxes and dialogs that a command
// opens (a modal window runs its own event loop, so the test acts on it from
// a timer).
#include <gtest/gtest.h>

#include <QPointer>
#include <QString>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/CApplicationForms.h"
#include "ids/MessageId.h"
#include "tests/support/ReadFile.h"
#include "tests/support/TempDir.h"

class QMessageBox;
class QWidget;

// A message for the archive; `hex` is its identifier as 32 hex digits.
struct TestMessage {
  std::string hex;
  int userId;
  std::wstring nickname;
  std::wstring title;
  std::wstring dateTime;
  std::wstring body;
};

MessageId IdOf(const std::string& hex);
void AddInbox(const TestMessage& message);
void AddOutbox(const TestMessage& message);

// Acts on each modal window as it comes up, in order.
class ModalDriver : public QObject {
 public:
  using Step = std::function<void(QWidget* modal)>;
  struct Seen {
    QString className;
    QString objectName;
    QString title;
    QString text;  // a message box's text
    QWidget* parent;
  };

  ModalDriver();
  ~ModalDriver() override;

  // The next modal window that comes up is handed to `step`.
  ModalDriver& Then(Step step);
  // Every modal window seen, in order; one with no step left was closed.
  const std::vector<Seen>& seen() const { return m_seen; }
  bool allStepsDone() const { return m_steps.empty(); }

 private:
  void Poll();

  QTimer m_timer;
  std::deque<Step> m_steps;
  std::vector<Seen> m_seen;
  std::vector<QPointer<QWidget>> m_handled;
};

// Gives the main window the keyboard again (a closed modal window does not
// hand it back on the offscreen platform), as the window system does.
void ActivateMainWindow();

// Clicks the OK button of a message box.
void PressOk(QWidget* messageBox);

// A fresh current folder with the program's windows created in it; the
// settings file is "pavoke.ini" there. The main window is shown.
class FormsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::filesystem::path SettingsFile() const { return m_dir.file("pavoke.ini"); }
  // Creates the windows (SetUp calls it unless `createInSetUp` is false).
  void CreateForms(const std::filesystem::path& settingsPath);

  bool createInSetUp = true;
  TempDir m_dir;
  std::unique_ptr<CApplicationForms> m_forms;
};

void WriteFile(const std::filesystem::path& path, const std::string& text);
