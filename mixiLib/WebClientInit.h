#pragma once
// WebClientInit: what the web client needs before any thread starts. The
// program entry makes one, first thing, and keeps it until it returns:
//   int main(...) { WebClientInit webClient; ... }
// It initialises libcurl (curl_global_init, once per process) and builds the
// site's constants and every page pattern, which are read-only afterwards.
// Making more than one is harmless: only the first does the work, and
// libcurl is cleaned up when the last one goes away.
class WebClientInit {
 public:
  WebClientInit();
  ~WebClientInit();
  WebClientInit(const WebClientInit&) = delete;
  WebClientInit& operator=(const WebClientInit&) = delete;

  // Whether curl_global_init succeeded (without it no request can be sent).
  bool ok() const { return m_ok; }

 private:
  bool m_ok = false;
};
