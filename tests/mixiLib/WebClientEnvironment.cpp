// Every test of this executable runs with the web client initialised, as the
// program does at start-up.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "mixiLib/WebClientInit.h"

namespace {

class WebClientEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // The tests talk to a server on loopback: a proxy from the environment
    // would only get in the way.
    unsetenv("http_proxy");
    unsetenv("https_proxy");
    unsetenv("HTTPS_PROXY");
    unsetenv("all_proxy");
    unsetenv("ALL_PROXY");
    m_init = std::make_unique<WebClientInit>();
    ASSERT_TRUE(m_init->ok());
  }
  void TearDown() override { m_init.reset(); }

 private:
  std::unique_ptr<WebClientInit> m_init;
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new WebClientEnvironment);

}  // namespace
