/*
 * Signs in to the site and fetches its message list and message pages through one CHttpInet,
 * turning each outcome into a PageResult. PostSignInForm posts the encoded credentials. Page
 * fetches go through EnsureSignedIn, which signs in only until one sign-in has succeeded, then
 * FetchPage, which treats a page holding the sign-in form as a lost session: it signs in again
 * after a Pause and repeats the page once. RequestPage hands every response it reads to m_pageSink
 * before judging it. The bool Get methods reduce a PageResult to whether a response was read at
 * all.
 */
#include "mixiLib/CMixi.h"

#include <algorithm>
#include <string_view>

#include "mixiLib/MessagePageParse.h"
#include "mixiLib/MixiConstants.h"
#include "mixiLib/SignInFormScan.h"
#include "platform/TextConvert.h"

CMixi::CMixi(std::string email, std::string password, std::wstring userAgent)
    : m_email(std::move(email)),
      m_password(std::move(password)),
      m_userAgent(std::move(userAgent)),
      m_hostName(MixiService().hostName),
      m_port(MixiService().port) {}

CMixi::~CMixi() {
  m_http.Close();
  m_bLoginPrepared = false;
  m_bLoggedIn = false;
}

// The new host and port reach the HTTP client only when a later sign-in prepares its form, that is
// while m_bLoginPrepared is false.
void CMixi::SetServer(const std::wstring& hostName, std::uint16_t port) {
  m_hostName = hostName;
  m_port = port;
}

// Keeps the unreserved characters and writes every other byte as % plus two upper-case hex digits,
// one byte at a time, so UTF-8 text is encoded per byte: "a b&c" becomes "a%20b%26c".
std::string PercentEncode(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
    if (unreserved) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
  return out;
}

bool CMixi::Login() { return SignIn().ok(); }

PageResult CMixi::SignIn() {
  m_lastSignIn = PostSignInForm();
  return m_lastSignIn;
}

// Agent and server are set once, but verb, path and body are set again on every sign-in, because
// the page requests in between replace them.
PageResult CMixi::PostSignInForm() {
  const MixiConstants& site = MixiService();
  if (!m_bLoginPrepared) {
    // Encoded, so that "&", "=", "+" or "%" in the address or password reach
    // the site as typed.
    m_loginData = site.loginField1 + PercentEncode(m_email) + site.loginField2 + PercentEncode(m_password) +
                  site.loginTail;
    m_http.SetAgent(m_userAgent);
    m_http.SetServerName(m_hostName, m_port);
    m_bLoginPrepared = true;
  }
  m_http.SetVerb(site.postVerb);
  m_http.SetObjectName(site.loginPath);
  m_http.SetOptional(m_loginData);
  // A false Request means no response was read, so the failure is classified. A true one is judged
  // by its status and content.
  const PageResult result = m_http.Request() ? SignInAnswer() : SignInTransferFailure();
  if (result.ok()) m_bLoggedIn = true;
  return result;
}

PageResult CMixi::SignInTransferFailure() const {
  const PageResult failure = m_http.LastTransferFailure();
  // An abort is the run ending, not a failure of the site or the network.
  if (failure.reason == FailureReason::Aborted) return failure;
  // A redirect that is not followed (to another host, one too many) is
  // still the site's answer: the site was reached.
  const long status = m_http.ResponseStatus();
  // With a 3xx status kept, "redirect to another host: NAME" becomes SignInUnexpected. A refused
  // connection becomes SiteUnreachable "host: Connection refused…".
  if (status >= 300 && status <= 399) return PageResult{FailureReason::SignInUnexpected, failure.detail};
  // The host named, so that "Connection refused" says where.
  return PageResult{FailureReason::SiteUnreachable, platform::WideToNarrow(m_hostName) + ": " + failure.detail};
}

PageResult CMixi::SignInAnswer() const {
  const long status = m_http.ResponseStatus();
  if (status < 200 || status > 299) {
    return PageResult{FailureReason::SignInUnexpected, "HTTP status " + std::to_string(status)};
  }
  const std::string_view response(m_http.Response(), m_http.ResponseSize());
  if (response.empty()) return PageResult{FailureReason::SignInUnexpected, "empty response"};
  // The marker is tested before the form, so a page holding both counts as signed in.
  if (response.find(MixiService().successMarker) != std::string_view::npos) return PageResult();
  // The site answers a wrong address or password with its sign-in form.
  if (HoldsSignInForm(response)) return PageResult{FailureReason::SignInRefused, std::string()};
  return PageResult{FailureReason::SignInUnexpected, std::string()};
}

// m_bLoggedIn is only set by a successful sign-in, so after that no page call posts the form
// again.
PageResult CMixi::EnsureSignedIn() { return m_bLoggedIn ? PageResult() : SignIn(); }

PageResult CMixi::RequestPage(const std::wstring& objectName) {
  // Set the verb for every page rather than rely on an earlier page: after a
  // sign-in the page would otherwise be asked for with a POST.
  m_http.SetVerb(MixiService().getVerb);
  // An empty body with GET makes the client send a plain GET. SetVerb lowers the stage to 2, so
  // each page gets a new request handle on the same share handle, whose cookies carry the session.
  m_http.SetOptional(std::string());
  m_http.SetObjectName(objectName);
  if (!m_http.Request()) return m_http.LastTransferFailure();
  // The sink sees every response that was read, including an empty, cut or non-2xx one, before it
  // is judged.
  if (m_pageSink) {
    m_pageSink(ReceivedResponse{m_http.ResponseUrl(), m_http.ResponseHead(),
                                std::string_view(m_http.Response(), m_http.ResponseSize()), m_http.ResponseCut()});
  }
  // The checks run in this order, so an empty 500 reports TransferFailed "empty response" rather
  // than HttpStatus, and a cut 404 reports HttpStatus rather than ResponseCut.
  if (m_http.ResponseSize() == 0) return PageResult{FailureReason::TransferFailed, "empty response"};
  const long status = m_http.ResponseStatus();
  if (status < 200 || status > 299) return PageResult{FailureReason::HttpStatus, std::to_string(status)};
  if (m_http.ResponseCut()) return PageResult{FailureReason::ResponseCut, std::string()};
  return PageResult();
}

PageResult CMixi::FetchPage(const std::wstring& objectName) {
  PageResult result = RequestPage(objectName);
  if (!result.ok()) return result;
  // A page that is the sign-in form means the session was lost.
  if (!HoldsSignInForm(std::string_view(m_http.Response(), m_http.ResponseSize()))) return result;
  return SignInAgainAndRepeat(objectName);
}

// If the form comes back even after a fresh sign-in, the result is SignInForm, so a page is
// repeated at most once.
PageResult CMixi::SignInAgainAndRepeat(const std::wstring& objectName) {
  // Paced like every other request of the run.
  if (!Pause()) return PageResult{FailureReason::Aborted, std::string()};
  PageResult result = SignIn();
  if (!result.ok()) return result;
  if (!Pause()) return PageResult{FailureReason::Aborted, std::string()};
  result = RequestPage(objectName);
  if (!result.ok()) return result;
  if (HoldsSignInForm(std::string_view(m_http.Response(), m_http.ResponseSize()))) {
    return PageResult{FailureReason::SignInForm, std::string()};
  }
  return result;
}

PageResult CMixi::FetchMessageList(IdTextList& list, bool& more, const std::wstring* stopId,
                                   const ListPageParams& params, ListPageInfo* info) {
  if (info != nullptr) *info = ListPageInfo();
  PageResult result = EnsureSignedIn();
  if (!result.ok()) return result;
  // Cleared only once sign-in succeeded. A failed page fetch leaves it false, and a failed sign-in
  // leaves the caller's value.
  more = false;
  // With m_nPage 3 the path is listPath, then "3", then boxQuery.
  result = FetchPage(params.listPath + std::to_wstring(m_nPage) + params.boxQuery);
  if (!result.ok()) return result;
  ScanListPage(m_http.Response(), m_http.ResponseSize(), params, stopId, list, more, m_nPage, info);
  return result;
}

PageResult CMixi::FetchMessage(const std::wstring& idText, CMixiMessage& record, const MessagePageParams& params) {
  PageResult result = EnsureSignedIn();
  if (!result.ok()) return result;
  result = FetchPage(params.viewPath + idText + params.boxQuery);
  if (!result.ok()) return result;
  // NoUserLink still counts as read for GetMessage.
  if (!ParseMessagePage(m_http.Response(), m_http.ResponseSize(), record, params)) {
    return PageResult{FailureReason::NoUserLink, std::string()};
  }
  return result;
}

namespace {

// What the bool page operations have always answered: whether a response
// came at all, whatever it held.
bool PageWasRead(const PageResult& result) {
  // Transfer failures, time-outs, aborts, sign-in failures and empty responses (reported as
  // TransferFailed) fall to the default and give false.
  switch (result.reason) {
    case FailureReason::None:
    case FailureReason::HttpStatus:
    case FailureReason::ResponseCut:
    case FailureReason::SignInForm:
    case FailureReason::NoUserLink:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool CMixi::GetMessageList(IdTextList& list, bool& more, const ListPageParams& params) {
  return PageWasRead(FetchMessageList(list, more, nullptr, params));
}

// stopId goes on to ScanListPage. GetMessageList passes nullptr instead.
bool CMixi::GetNewMessageList(IdTextList& list, bool& more, const std::wstring& stopId,
                              const ListPageParams& params) {
  return PageWasRead(FetchMessageList(list, more, &stopId, params));
}

bool CMixi::GetMessage(const std::wstring& idText, CMixiMessage& record, const MessagePageParams& params) {
  return PageWasRead(FetchMessage(idText, record, params));
}
