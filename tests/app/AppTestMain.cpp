// The tests' entry: one application object for all tests, the program's own
// (its notify() is the standard error display under test).
#include <gtest/gtest.h>

#include "app/TPavokeApplication.h"
#include "mixiLib/WebClientInit.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The windows are tested without a display (test discovery runs here too).
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  WebClientInit webClient;
  TPavokeApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
