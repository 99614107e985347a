// The dialogs need a QApplication, and the web client its start-up work.
#include <gtest/gtest.h>

#include <QApplication>

#include "mixiLib/WebClientInit.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The windows are real but never on a screen (test discovery runs this
  // too, without the test environment).
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  WebClientInit webClient;
  return RUN_ALL_TESTS();
}
