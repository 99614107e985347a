#pragma once
// The application object. Every event passes through notify(); an exception
// that leaves an event handler is caught there and shown in a message box
// captioned "Pavoke", and the program goes on running.
#include <QApplication>
#include <exception>

class TPavokeApplication : public QApplication {
  Q_OBJECT
 public:
  TPavokeApplication(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;

  // The standard error display: a message box captioned "Pavoke".
  static void ShowException(const QString& message);
  // The message of the exception `error`: message() for the archive's errors,
  // what() for the others, empty for anything that is no std::exception.
  static QString ExceptionMessage(const std::exception_ptr& error);
};
