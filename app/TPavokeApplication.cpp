#include "app/TPavokeApplication.h"

#include <QIcon>
#include <QMessageBox>

#include "store/SqliteException.h"

// The program's resources (its icon) live in a static library: the linker
// keeps them only when something calls their initialiser.
static void InitPavokeResources() { Q_INIT_RESOURCE(pavoke); }

TPavokeApplication::TPavokeApplication(int& argc, char** argv) : QApplication(argc, argv) {
  InitPavokeResources();
  setWindowIcon(QIcon(QStringLiteral(":/pavoke/pavoke.png")));
  // The application's name, shown on the task bar and used by the window
  // system. (A display name would be appended to every window caption.)
  setApplicationName(QStringLiteral("Pavoke"));
}

bool TPavokeApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    ShowException(ExceptionMessage(std::current_exception()));
    return false;
  }
}

void TPavokeApplication::ShowException(const QString& message) {
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Pavoke"), message, QMessageBox::Ok,
                  QApplication::activeWindow());
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

QString TPavokeApplication::ExceptionMessage(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const sqlite3plus::SqliteException& e) {
    return QString::fromStdString(e.message());
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return {};
  }
}
