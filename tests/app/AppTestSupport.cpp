/*
 * Supplies the window tests with archive rows, a fixture and a modal driver. AddInbox and
 * AddOutbox open a default archive, add the sender as a user only when absent, then insert the
 * message under the identifier parsed from its hex. FormsTest enters a fresh temporary folder
 * before building the windows, so every relative path the program uses lands there. ModalDriver
 * polls for the active modal window every 10 ms from the event loop that the modal itself runs,
 * records each new one and hands it to the next queued step, so it must exist before the command
 * that opens the modal.
 */
#include "tests/app/AppTestSupport.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <fstream>
#include <sstream>

#include "app/TMessageDiary_Form.h"
#include "store/CMixiArchive.h"

MessageId IdOf(const std::string& hex) {
  MessageId id;
  // A string that does not parse records a failure naming it; id is returned either way.
  EXPECT_EQ(MessageIdFromString(hex, id), RPC_S_OK) << hex;
  return id;
}

namespace {

void AddUser(CMixiArchive& archive, const TestMessage& message) {
  archive.open();
  // Checking first lets several messages share one sender without a second user row.
  if (!archive.userExists(message.userId)) {
    ASSERT_TRUE(archive.insertUser(message.userId, message.nickname));
  }
}

}  // namespace

void AddInbox(const TestMessage& message) {
  CMixiArchive archive;
  AddUser(archive, message);
  ASSERT_TRUE(archive.insertInboxMessage(IdOf(message.hex), message.userId, message.title, message.dateTime,
                                         message.body));
}

void AddOutbox(const TestMessage& message) {
  CMixiArchive archive;
  AddUser(archive, message);
  ASSERT_TRUE(archive.insertOutboxMessage(IdOf(message.hex), message.userId, message.title, message.dateTime,
                                          message.body));
}

ModalDriver::ModalDriver() {
  m_timer.setInterval(10);
  connect(&m_timer, &QTimer::timeout, this, &ModalDriver::Poll);
  m_timer.start();
}

ModalDriver::~ModalDriver() = default;

ModalDriver& ModalDriver::Then(Step step) {
  m_steps.push_back(std::move(step));
  return *this;
}

void ModalDriver::Poll() {
  // Forget the windows that have closed; a window still open under a newer
  // one is not handed on again when the newer one closes.
  std::erase_if(m_handled, [](const QPointer<QWidget>& w) { return w.isNull() || !w->isVisible(); });
  QWidget* modal = QApplication::activeModalWidget();
  if (modal == nullptr || !modal->isVisible()) return;
  // A modal still open from an earlier tick is already listed, so each window reaches a step once.
  for (const auto& handled : m_handled)
    if (handled == modal) return;
  m_handled.emplace_back(modal);

  Seen seen{QString::fromLatin1(modal->metaObject()->className()), modal->objectName(), modal->windowTitle(), {},
            modal->parentWidget()};
  if (auto* box = qobject_cast<QMessageBox*>(modal)) seen.text = box->text();
  m_seen.push_back(seen);

  if (m_steps.empty()) {
    ADD_FAILURE() << "unexpected modal window " << seen.className.toStdString() << " \""
                  << seen.title.toStdString() << "\" " << seen.text.toStdString();
    // Closing it ends its event loop so the test is not left waiting inside it.
    modal->close();
    return;
  }
  // Run the step from its own timer event: Qt does not fire the polling
  // timer again while its handler runs, and a step may open another modal.
  QTimer::singleShot(0, modal, [step = std::move(m_steps.front()), modal] { step(modal); });
  // The step was moved out above; this drops the emptied slot.
  m_steps.pop_front();
}

void ActivateMainWindow() {
  MessageDiary_Form->activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(MessageDiary_Form));
}

void PressOk(QWidget* messageBox) {
  auto* box = qobject_cast<QMessageBox*>(messageBox);
  ASSERT_NE(box, nullptr);
  QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
}

void FormsTest::SetUp() {
  m_dir.Enter();
  if (createInSetUp) CreateForms(SettingsFile());
}

void FormsTest::CreateForms(const std::filesystem::path& settingsPath) {
  m_forms = std::make_unique<CApplicationForms>(settingsPath);
  MessageDiary_Form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(MessageDiary_Form));
}

void FormsTest::TearDown() { m_forms.reset(); }

void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}
