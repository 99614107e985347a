// Pavoke: the program entry. Creates the five windows, shows the main window
// and runs the message loop until the main window closes.
#include <exception>

#include "app/CApplicationForms.h"
#include "app/TMessageDiary_Form.h"
#include "app/TPavokeApplication.h"
#include "mixiLib/WebClientInit.h"

int main(int argc, char** argv) {
  WebClientInit webClient;  // libcurl and the page patterns, before any thread starts
  TPavokeApplication application(argc, argv);
  application.setQuitOnLastWindowClosed(false);  // closing the main window ends the program
  try {
    CApplicationForms forms;
    QObject::connect(MessageDiary_Form, &TMessageDiary_Form::Closed, &application, &QApplication::quit,
                     Qt::QueuedConnection);
    MessageDiary_Form->show();
    return TPavokeApplication::exec();
  } catch (...) {
    // An error while starting up is shown, then the program ends.
    TPavokeApplication::ShowException(TPavokeApplication::ExceptionMessage(std::current_exception()));
    return 1;
  }
}
