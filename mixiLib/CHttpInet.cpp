#include "mixiLib/CHttpInet.h"

#include <algorithm>
#include <cstring>

#include "platform/TextConvert.h"

namespace {

// Headers curl would add on its own that a request here does not need:
// an accept list, the 100-continue handshake for larger bodies and a form
// content type (the site reads the sign-in form without one). An empty
// value after the colon tells curl to leave the header out.
constexpr const char* kRemovedHeaders[] = {"Accept:", "Expect:", "Content-Type:"};

constexpr long kMaxRedirects = 10;  // a redirect loop ends as a failed request

}  // namespace

CHttpInet::CHttpInet() {
  curl_slist* list = nullptr;
  for (const char* header : kRemovedHeaders) {
    curl_slist* grown = curl_slist_append(list, header);
    if (grown == nullptr) break;  // out of memory: curl then sends its defaults
    list = grown;
  }
  m_headers.reset(list);
}

CHttpInet::~CHttpInet() { Close(); }

void CHttpInet::LowerStage(std::int8_t stage) {
  if (m_nStage > stage) m_nStage = stage;
}

void CHttpInet::SetAgent(const std::wstring& agent) {
  m_openParam.agent = agent;
  LowerStage(0);
}

void CHttpInet::SetServerName(const std::wstring& serverName, std::uint16_t port) {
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
  m_failure = PageResult{reason, std::move(detail)};
  return false;
}

PageResult CHttpInet::FailureOf(CURLcode result) const {
  std::string detail = m_errorBuffer[0] != '\0' ? std::string(m_errorBuffer.data()) : curl_easy_strerror(result);
  // A transfer that ended while the abort flag was set was stopped by it,
  // whatever curl made of the interruption.
  if (result == CURLE_ABORTED_BY_CALLBACK || (m_abortFlag != nullptr && m_abortFlag->load())) {
    return PageResult{FailureReason::Aborted, std::move(detail)};
  }
  if (result == CURLE_OPERATION_TIMEDOUT) return PageResult{FailureReason::TimedOut, std::move(detail)};
  return PageResult{FailureReason::TransferFailed, std::move(detail)};
}

bool CHttpInet::OpenSession() {
  Close();
  m_hSession.reset(curl_share_init());
  if (!m_hSession) return false;
  // One thread uses the share at a time, so it needs no lock callbacks.
  curl_share_setopt(m_hSession.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  curl_share_setopt(m_hSession.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  curl_share_setopt(m_hSession.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  m_nStage = 1;
  return true;
}

bool CHttpInet::OpenService() {
  if (!m_hSession) return false;
  CloseService();
  m_hService = std::make_unique<Service>();
  m_hService->baseUrl = "http://" + platform::WideToNarrow(m_connectParam.serverName) + ":" +
                        std::to_string(m_connectParam.port);
  m_nStage = 2;
  return true;
}

bool CHttpInet::OpenRequest() {
  if (!m_hSession || !m_hService) return false;
  CloseRequest();
  m_hHttpRequest.reset(curl_easy_init());
  CURL* easy = m_hHttpRequest.get();
  if (easy == nullptr) return false;

  const std::string url = m_hService->baseUrl + platform::WideToNarrow(m_openRequestParam.objectName);
  const std::string verb = platform::WideToNarrow(m_openRequestParam.verb);
  curl_easy_setopt(easy, CURLOPT_SHARE, m_hSession.get());
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_USERAGENT, platform::WideToNarrow(m_openParam.agent).c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, m_headers.get());
  curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");  // cookie engine on, nothing read from disk
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);  // runs on a worker thread
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CHttpInet::WriteCallback);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &CHttpInet::ProgressCallback);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, m_errorBuffer.data());
  if (verb == "GET") {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else if (verb == "POST") {
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
  } else {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, verb.c_str());
  }
  m_nStage = 3;
  return true;
}

bool CHttpInet::Send() {
  CURL* easy = m_hHttpRequest.get();
  if (easy == nullptr) return Fail(FailureReason::TransferFailed, "no request handle");
  if (m_abortFlag != nullptr && m_abortFlag->load()) return Fail(FailureReason::Aborted, "aborted before sending");

  const std::string& body = m_sendParam.optional;
  const bool isGet = m_openRequestParam.verb == L"GET";
  if (isGet && body.empty()) {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);  // also drops a body sent before on this handle
  } else {
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, body.c_str());
    if (m_openRequestParam.verb != L"POST") {
      // COPYPOSTFIELDS turns the request into a POST; keep the chosen verb.
      curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, platform::WideToNarrow(m_openRequestParam.verb).c_str());
    }
  }
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, m_timeouts.connectMs);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, m_timeouts.idleSeconds);

  if (!m_pResponse) m_pResponse = std::make_unique_for_overwrite<char[]>(kResponseBufferSize);
  m_received = 0;
  m_cut = false;
  m_status = 0;
  m_errorBuffer[0] = '\0';
  const CURLcode result = curl_easy_perform(easy);
  if (curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &m_status) != CURLE_OK) m_status = 0;
  // A response longer than the buffer is cut: the write callback refuses
  // the rest, which curl reports as a write error.
  const bool read = result == CURLE_OK || (result == CURLE_WRITE_ERROR && m_cut);
  if (!read) {
    m_cut = false;
    m_failure = FailureOf(result);
    return false;
  }
  m_failure = PageResult();
  m_nStage = 4;
  m_dwResponseSize = m_received;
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

int CHttpInet::ProgressCallback(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* http = static_cast<CHttpInet*>(self);
  return http->m_abortFlag != nullptr && http->m_abortFlag->load() ? 1 : 0;
}

void CHttpInet::CloseRequest() {
  m_hHttpRequest.reset();
  LowerStage(2);
}

void CHttpInet::CloseService() {
  m_hService.reset();
  LowerStage(1);
}

void CHttpInet::CloseSession() {
  m_hSession.reset();
  LowerStage(0);
}

void CHttpInet::Close() {
  CloseRequest();
  CloseService();
  CloseSession();
}
