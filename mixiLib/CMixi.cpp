#include "mixiLib/CMixi.h"

#include <algorithm>
#include <string_view>

#include "mixiLib/MessagePageParse.h"
#include "mixiLib/MixiConstants.h"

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

void CMixi::SetServer(const std::wstring& hostName, std::uint16_t port) {
  m_hostName = hostName;
  m_port = port;
}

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

bool CMixi::Login() {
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
  if (!m_http.Request() || m_http.ResponseSize() == 0) return false;
  const std::string_view response(m_http.Response(), m_http.ResponseSize());
  if (response.find(site.successMarker) == std::string_view::npos) return false;
  m_bLoggedIn = true;
  return true;
}

bool CMixi::EnsureLoggedIn() { return m_bLoggedIn || Login(); }

bool CMixi::FetchPage(const std::wstring& objectName) {
  m_http.SetObjectName(objectName);
  return m_http.Request() && m_http.ResponseSize() > 0;
}

bool CMixi::ScanList(IdTextList& list, bool& more, const std::wstring* stopId, const ListPageParams& params) {
  if (!EnsureLoggedIn()) return false;
  more = false;
  m_http.SetVerb(MixiService().getVerb);
  m_http.SetOptional(std::string());
  if (!FetchPage(params.listPath + std::to_wstring(m_nPage) + params.boxQuery)) return false;
  ScanListPage(m_http.Response(), m_http.ResponseSize(), params, stopId, list, more, m_nPage);
  return true;
}

bool CMixi::GetMessageList(IdTextList& list, bool& more, const ListPageParams& params) {
  return ScanList(list, more, nullptr, params);
}

bool CMixi::GetNewMessageList(IdTextList& list, bool& more, const std::wstring& stopId,
                              const ListPageParams& params) {
  return ScanList(list, more, &stopId, params);
}

bool CMixi::GetMessage(const std::wstring& idText, CMixiMessage& record, const MessagePageParams& params) {
  if (!EnsureLoggedIn()) return false;
  // Set the verb here too rather than rely on a list scan having run since
  // the last sign-in: otherwise the page would be asked for with a POST.
  m_http.SetVerb(MixiService().getVerb);
  m_http.SetOptional(std::string());
  if (!FetchPage(params.viewPath + idText + params.boxQuery)) return false;
  ParseMessagePage(m_http.Response(), m_http.ResponseSize(), record, params);
  return true;
}
