#include "mixiLib/CHttpInet.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <cwctype>
#include <string_view>

#include <curl/curl.h>

#include "mixiLib/RedirectTarget.h"
#include "platform/TextConvert.h"

namespace {

// Headers curl would add on its own that a request here does not need:
// an accept list, the 100-continue handshake for larger bodies and a form
// content type (the site reads the sign-in form without one). An empty
// value after the colon tells curl to leave the header out.
constexpr const char* kRemovedHeaders[] = {"Accept:", "Expect:", "Content-Type:"};

bool IsRedirect(long status) { return status >= 300 && status <= 399; }

bool SameHostName(const std::wstring& a, const std::wstring& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](wchar_t x, wchar_t y) { return std::towlower(x) == std::towlower(y); });
}

struct ShareDeleter {
  void operator()(CURLSH* share) const { curl_share_cleanup(share); }
};
struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

struct CHttpInet::CurlHandles {
  CurlHandles() {
    curl_slist* list = nullptr;
    for (const char* header : kRemovedHeaders) {
      curl_slist* grown = curl_slist_append(list, header);
      if (grown == nullptr) break;  // out of memory: curl then sends its defaults
      list = grown;
    }
    m_headers.reset(list);
  }

  // What a failed transfer means for the caller, with curl's own text.
  PageResult FailureOf(CURLcode result, bool abortRequested) const {
    std::string detail = m_errorBuffer[0] != '\0' ? std::string(m_errorBuffer.data()) : curl_easy_strerror(result);
    // A transfer that ended while the abort flag was set was stopped by it,
    // whatever curl made of the interruption.
    if (result == CURLE_ABORTED_BY_CALLBACK || abortRequested) {
      return PageResult{FailureReason::Aborted, std::move(detail)};
    }
    if (result == CURLE_OPERATION_TIMEDOUT) return PageResult{FailureReason::TimedOut, std::move(detail)};
    return PageResult{FailureReason::TransferFailed, std::move(detail)};
  }

  static int ProgressCallback(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<CHttpInet*>(self)->AbortRequested() ? 1 : 0;
  }

  std::unique_ptr<CURLSH, ShareDeleter> m_hSession;
  std::unique_ptr<CURL, EasyDeleter> m_hHttpRequest;
  std::unique_ptr<curl_slist, HeaderListDeleter> m_headers;
  // curl writes a failed transfer's own explanation here: it names the host,
  // port or system error where curl_easy_strerror has a generic phrase.
  std::array<char, CURL_ERROR_SIZE> m_errorBuffer{};
};

CHttpInet::CHttpInet() : m_curl(std::make_unique<CurlHandles>()) {}

CHttpInet::~CHttpInet() { Close(); }

void CHttpInet::LowerStage(std::int8_t stage) {
  if (m_nStage > stage) m_nStage = stage;
}

void CHttpInet::SetAgent(const std::wstring& agent) {
  m_openParam.agent = agent;
  LowerStage(0);
}

void CHttpInet::SetServerName(const std::wstring& serverName, std::uint16_t port) {
  if (!SameHostName(serverName, m_connectParam.serverName)) m_httpsPort = 0;
  m_connectParam.serverName = serverName;
  m_connectParam.port = port;
  LowerStage(1);
}

void CHttpInet::SetVerb(const std::wstring& verb) {
  m_openRequestParam.verb = verb;
  LowerStage(2);
}

void CHttpInet::SetObjectName(const std::wstring& objectName) {
  m_openRequestParam.objectName = objectName;
  LowerStage(2);
}

void CHttpInet::SetOptional(const std::string& optional) {
  m_sendParam.optional = optional;
  LowerStage(3);
}

bool CHttpInet::Request() {
  // Each step runs when the stage says it is no longer valid, and falls
  // through to the next. A step that cannot make its handle ends the
  // request before anything goes on with a missing handle.
  constexpr FailureReason kNoHandle = FailureReason::TransferFailed;
  if (m_nStage <= 0 && !OpenSession()) return Fail(kNoHandle, "cannot open the internet handle");
  if (m_nStage <= 1 && !OpenService()) return Fail(kNoHandle, "cannot open the connection");
  if (m_nStage <= 2 && !OpenRequest()) return Fail(kNoHandle, "cannot open the request handle");
  if (m_nStage <= 3) return Send();
  // Stage 4: nothing changed since the last request. Its response was read
  // completely (or cut), so reading again yields nothing.
  m_dwResponseSize = 0;
  m_cut = false;
  m_failure = PageResult();
  return true;
}

bool CHttpInet::Fail(FailureReason reason, std::string detail) {
  m_cut = false;
  m_failure = PageResult{reason, std::move(detail)};
  return false;
}

bool CHttpInet::OpenSession() {
  Close();
  m_curl->m_hSession.reset(curl_share_init());
  if (!m_curl->m_hSession) return false;
  // One thread uses the share at a time, so it needs no lock callbacks.
  curl_share_setopt(m_curl->m_hSession.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  curl_share_setopt(m_curl->m_hSession.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  curl_share_setopt(m_curl->m_hSession.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_share_setopt(m_curl->m_hSession.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  m_nStage = 1;
  return true;
}

bool CHttpInet::OpenService() {
  if (!m_curl->m_hSession) return false;
  CloseService();
  m_hService = std::make_unique<Service>();
  m_hService->baseUrl = BaseUrl();
  m_nStage = 2;
  return true;
}

std::string CHttpInet::BaseUrl() const {
  const std::string host = platform::WideToNarrow(m_connectParam.serverName);
  if (m_httpsPort != 0) return "https://" + host + ":" + std::to_string(m_httpsPort);
  return "http://" + host + ":" + std::to_string(m_connectParam.port);
}

bool CHttpInet::OpenRequest() {
  if (!m_curl->m_hSession || !m_hService) return false;
  CloseRequest();
  m_curl->m_hHttpRequest.reset(curl_easy_init());
  CURL* easy = m_curl->m_hHttpRequest.get();
  if (easy == nullptr) return false;

  curl_easy_setopt(easy, CURLOPT_SHARE, m_curl->m_hSession.get());
  curl_easy_setopt(easy, CURLOPT_USERAGENT, platform::WideToNarrow(m_openParam.agent).c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, m_curl->m_headers.get());
  curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");  // cookie engine on, nothing read from disk
  // Redirects are followed by Send, which decides where the form may go.
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);  // runs on a worker thread
  // An abort during a DNS look-up must not wait for the resolver thread to
  // finish (the system resolver may take half a minute); curl leaves that
  // thread to end on its own.
  curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CHttpInet::WriteCallback);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &CHttpInet::HeaderCallback);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
  // curl calls this about once a second also while it resolves or connects,
  // so the abort flag is seen in every phase.
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &CurlHandles::ProgressCallback);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, m_curl->m_errorBuffer.data());
  m_nStage = 3;
  return true;
}

bool CHttpInet::Send() {
  if (!m_curl->m_hHttpRequest) return Fail(FailureReason::TransferFailed, "no request handle");
  if (AbortRequested()) return Fail(FailureReason::Aborted, "aborted before sending");
  if (!m_pResponse) m_pResponse = std::make_unique_for_overwrite<char[]>(kResponseBufferSize);

  // The overall limit covers the redirects too: a redirect chain must not
  // restart the clock at every step.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_timeouts.totalMs);
  Hop hop{m_hService->baseUrl + platform::WideToNarrow(m_openRequestParam.objectName),
          platform::WideToNarrow(m_openRequestParam.verb), m_sendParam.optional, m_httpsPort != 0};
  for (int redirects = 0;; ++redirects) {
    if (!Transfer(hop, deadline)) return false;
    char* location = nullptr;
    if (curl_easy_getinfo(m_curl->m_hHttpRequest.get(), CURLINFO_REDIRECT_URL, &location) != CURLE_OK) location = nullptr;
    if (location == nullptr || !IsRedirect(m_status)) break;
    if (redirects == kMaxRedirects) {
      return Fail(FailureReason::TransferFailed, "more than " + std::to_string(kMaxRedirects) + " redirects");
    }
    if (!FollowRedirect(location, hop)) return false;
  }
  m_failure = PageResult();
  m_nStage = 4;
  m_dwResponseSize = m_received;
  m_responseUrl = hop.url;
  return true;
}

bool CHttpInet::Transfer(const Hop& hop, std::chrono::steady_clock::time_point deadline) {
  CURL* easy = m_curl->m_hHttpRequest.get();
  if (AbortRequested()) return Fail(FailureReason::Aborted, "aborted between redirects");
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
  if (left <= 0) return Fail(FailureReason::TimedOut, "request took longer than its time limit");

  curl_easy_setopt(easy, CURLOPT_URL, hop.url.c_str());
  SetMethod(hop);
  if (!m_caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, m_caFile.c_str());
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, m_timeouts.connectMs);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, m_timeouts.lowSpeedBytesPerSecond);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, m_timeouts.lowSpeedSeconds);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(left));

  m_received = 0;
  m_cut = false;
  m_status = 0;
  m_head.clear();
  m_headEnded = false;
  m_curl->m_errorBuffer[0] = '\0';
  const CURLcode result = curl_easy_perform(easy);
  if (curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &m_status) != CURLE_OK) m_status = 0;
  // A response longer than the buffer is cut: the write callback refuses
  // the rest, which curl reports as a write error.
  const bool read = result == CURLE_OK || (result == CURLE_WRITE_ERROR && m_cut);
  if (read) return true;
  m_cut = false;
  m_failure = m_curl->FailureOf(result, AbortRequested());
  return false;
}

void CHttpInet::SetMethod(const Hop& hop) {
  CURL* easy = m_curl->m_hHttpRequest.get();
  curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, nullptr);
  if (hop.verb == "GET" && hop.body.empty()) {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);  // also drops a body sent before on this handle
    return;
  }
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(hop.body.size()));
  curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, hop.body.c_str());
  // COPYPOSTFIELDS turns the request into a POST; keep the chosen verb.
  if (hop.verb != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, hop.verb.c_str());
}

bool CHttpInet::FollowRedirect(const char* location, Hop& hop) {
  const RedirectTarget target =
      ResolveRedirect(location, platform::WideToNarrow(m_connectParam.serverName), m_httpsPort);
  switch (target.verdict) {
    case RedirectTarget::Verdict::Follow:
      break;
    case RedirectTarget::Verdict::OtherHost:
      return Fail(FailureReason::TransferFailed, "redirect to another host: " + target.host);
    case RedirectTarget::Verdict::OtherScheme:
      return Fail(FailureReason::TransferFailed, std::string("redirect to neither http nor https: ") + location);
    case RedirectTarget::Verdict::Unreadable:
      return Fail(FailureReason::TransferFailed, std::string("unreadable redirect: ") + location);
  }
  // The move to https of the same address repeats the request as it was:
  // the sign-in form goes again, now encrypted. A move to another address
  // follows the usual rules, so the form never goes to another page.
  const bool toHttps = target.https && !hop.https && PathAndQuery(target.url) == PathAndQuery(hop.url);
  const bool toGet = m_status == 303 || ((m_status == 301 || m_status == 302) && hop.verb == "POST");
  if (toGet && !toHttps) {
    hop.verb = "GET";
    hop.body.clear();
  }
  hop.url = target.url;
  hop.https = target.https;
  if (target.https) {
    // Every later request of this object goes there too.
    m_httpsPort = target.port;
    if (m_hService) m_hService->baseUrl = BaseUrl();
  }
  return true;
}

size_t CHttpInet::WriteCallback(char* data, size_t size, size_t count, void* self) {
  auto* http = static_cast<CHttpInet*>(self);
  const size_t offered = size * count;
  const size_t space = kResponseBufferSize - http->m_received;
  const size_t taken = std::min(offered, space);
  std::memcpy(http->m_pResponse.get() + http->m_received, data, taken);
  http->m_received += static_cast<std::uint32_t>(taken);
  if (taken < offered) http->m_cut = true;  // curl stops the transfer here
  return taken;
}

size_t CHttpInet::HeaderCallback(char* data, size_t size, size_t count, void* self) {
  auto* http = static_cast<CHttpInet*>(self);
  const std::string_view line(data, size * count);
  // Each answer of a transfer starts with its status line: an interim 1xx
  // answer's lines give way to the final one's.
  if (line.starts_with("HTTP/")) {
    http->m_head.clear();
    http->m_headEnded = false;
  }
  if (line == "\r\n" || line == "\n") {
    http->m_headEnded = true;
  } else if (!http->m_headEnded) {
    http->m_head.append(line);
  }
  return line.size();
}

void CHttpInet::CloseRequest() {
  m_curl->m_hHttpRequest.reset();
  LowerStage(2);
}

void CHttpInet::CloseService() {
  m_hService.reset();
  LowerStage(1);
}

void CHttpInet::CloseSession() {
  m_curl->m_hSession.reset();
  LowerStage(0);
}

void CHttpInet::Close() {
  CloseRequest();
  CloseService();
  CloseSession();
}
