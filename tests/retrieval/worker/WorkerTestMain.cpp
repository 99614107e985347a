// The worker's tests need no window: a QCoreApplication gives the main
// thread its identity and event loop, and the web client its start-up work.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "mixiLib/WebClientInit.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QCoreApplication app(argc, argv);
  WebClientInit webClient;
  return RUN_ALL_TESTS();
}
