/*
 * Counts live instances under a mutex: the first initialises libcurl and builds every constant
 * set, the last cleans libcurl up, and each instance's ok() reports the shared result of that
 * first init.
 */
#include "mixiLib/WebClientInit.h"

#include <curl/curl.h>

#include <mutex>

#include "mixiLib/ListPageParams.h"
#include "mixiLib/MessagePageParams.h"
#include "mixiLib/MixiConstants.h"

namespace {

std::mutex g_mutex;
int g_users = 0;
bool g_curlReady = false;

}  // namespace

WebClientInit::WebClientInit() {
  std::lock_guard lock(g_mutex);
  if (g_users++ == 0) {
    g_curlReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    MixiService();
    InboxListParams();
    OutboxListParams();
    InboxPageParams();
    OutboxPageParams();
  }
  m_ok = g_curlReady;
}

WebClientInit::~WebClientInit() {
  std::lock_guard lock(g_mutex);
  // Cleanup runs only after a successful init.
  if (--g_users == 0 && g_curlReady) {
    curl_global_cleanup();
    g_curlReady = false;
  }
}
