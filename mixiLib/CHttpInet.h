#pragma once
// CHttpInet: the program's HTTP client. One request at a time; the whole
// response goes into a buffer the object owns (at most kResponseBufferSize
// bytes; a longer response is cut there).
//
// It keeps three handles and remembers in m_nStage how many setup steps are
// still valid, so a request redoes only the steps whose inputs changed:
//   internet handle  m_hSession     a curl share handle: the run's cookies,
//                                    connection cache and TLS sessions
//   connection       m_hService     binds the scheme, host and port
//   request handle   m_hHttpRequest a curl easy handle on that share
// The two curl handles live in m_curl, so curl.h stays out of this header.
// Stages: 0 none valid, 1 internet handle open, 2 connection open,
// 3 request handle open, 4 request sent and response read. The setters lower
// the stage; Request closes what it re-creates.
//
// Where requests go:
//   - plain HTTP to the host and port set with SetServerName (the site's
//     port 80), as long as the site answers there;
//   - https only after the site redirected a request to https on the same
//     host name. That redirect is followed (a sign-in POST redirected to the
//     same address over https is sent again, as a POST; a redirect to another
//     page is asked with a GET) and from then on every request
//     of this object goes to https on that host, at the port the redirect
//     named; a later redirect to plain http on that host is asked over https
//     too. The server's certificate and host name are verified against the
//     system's CA store (SetCaFile replaces it, for tests); a server that
//     fails the check gets nothing, and the body is not sent over plain HTTP
//     instead;
//   - a redirect to another host name is never followed: the request fails
//     (TransferFailed, "redirect to another host: NAME") and neither the body
//     nor a cookie goes there. Another port on the same host name is the same
//     site. Other redirects on the site are followed as curl would (a 301,
//     302 or 303 turns a POST into a GET), at most kMaxRedirects in a row.
// The proxies named by http_proxy and https_proxy are used (curl reads them).
//
// Limits: connecting (DNS look-up included) may take 30 s; a transfer fails
// when it averages under 256 bytes a second over 60 s, and a request with
// its redirects fails after 10 minutes (Timeouts). SetAbortFlag ends a
// request within about a second, during a look-up or a connect too.
//
// Cookies set by any response go with every later request of the same
// internet handle whose host they match; there is no cache. Besides what
// HTTP needs (Host, Content-Length of a body) the only request headers are
// User-Agent and Cookie: curl's default "Accept: */*", "Expect: 100-continue"
// and form Content-Type are removed.
//
// curl_global_init must have run first (WebClientInit, at program start).
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "mixiLib/PageResult.h"

class CHttpInet {
 public:
  static constexpr std::uint32_t kResponseBufferSize = 524288;
  static constexpr int kMaxRedirects = 10;  // a redirect loop ends as a failed request

  struct InetOpenParam {
    std::wstring agent = L"CHttpInet";
  };
  struct InetConnectParam {
    std::wstring serverName;
    std::uint16_t port = 80;  // the program always uses 80; tests use a loopback port
  };
  struct HttpOpenParam {
    std::wstring verb = L"GET";
    std::wstring objectName = L"/";
  };
  struct HttpSendParam {
    std::string optional;  // request body, sent as is
  };
  // A silent or trickling server must not stall a run: connecting may take
  // `connectMs`; a transfer fails when it averages under
  // `lowSpeedBytesPerSecond` over `lowSpeedSeconds`, and a request (its
  // redirects included) when it takes longer than `totalMs`.
  struct Timeouts {
    long connectMs = 30000;
    long lowSpeedSeconds = 60;
    long lowSpeedBytesPerSecond = 256;
    long totalMs = 600000;
  };

  CHttpInet();
  ~CHttpInet();
  CHttpInet(const CHttpInet&) = delete;
  CHttpInet& operator=(const CHttpInet&) = delete;

  void SetAgent(const std::wstring& agent);                                 // stage -> 0
  // Another host name also forgets that the old one was reached over https.
  void SetServerName(const std::wstring& serverName, std::uint16_t port = 80);  // stage -> 1
  void SetVerb(const std::wstring& verb);                                   // stage -> 2
  void SetObjectName(const std::wstring& objectName);                       // stage -> 2
  void SetOptional(const std::string& optional);                            // stage -> 3

  // Takes effect from the next request sent; does not change the stage.
  void SetTimeouts(const Timeouts& timeouts) { m_timeouts = timeouts; }
  // While *flag is true, transfers stop (within about a second) and Request
  // returns false. The flag may be set from any thread; it must outlive
  // this object's requests. nullptr: no abort.
  void SetAbortFlag(const std::atomic<bool>* flag) { m_abortFlag = flag; }
  // The CA certificates (a PEM file) that https servers must be signed by,
  // instead of the system's store. For tests; call before the first request.
  void SetCaFile(const std::string& path) { m_caFile = path; }

  // Sends the request and reads the response: true when the response was
  // read (it may be empty, cut at the buffer, or an error page such as a
  // 500), false when sending failed, the transfer failed, timed out or was
  // aborted; LastTransferFailure then says which.
  bool Request();
  // Closes the request handle, the connection and the internet handle.
  void Close();

  // Valid after Request returned true: exactly ResponseSize() bytes, not
  // zero-terminated. Do not keep the pointer across the next Request.
  const char* Response() const { return m_pResponse.get(); }
  std::uint32_t ResponseSize() const { return m_dwResponseSize; }
  int Stage() const { return m_nStage; }
  // Whether requests go to https now (after a redirect of the site to it).
  bool UsesHttps() const { return m_httpsPort != 0; }
  // The final HTTP status of the last request (after redirects), 0 when no
  // answer came; a redirect that was not followed leaves its own 3xx. A
  // request that only read again keeps the status it read.
  long ResponseStatus() const { return m_status; }
  // The last response read did not fit the buffer: Response() holds its
  // first kResponseBufferSize bytes only.
  bool ResponseCut() const { return m_cut; }
  // After Request returned false: TransferFailed, TimedOut or Aborted, with
  // curl's own text as the detail (or, for a redirect not followed, e.g.
  // "redirect to another host: NAME"). None after a request that read its
  // response.
  PageResult LastTransferFailure() const { return m_failure; }
  // The last response read, as it came: its status line and header lines,
  // each ending in CR LF, without the blank line after them (a request that
  // only read again keeps them). Headers of a redirect that was followed, of
  // an interim 1xx answer and trailers after the body are not included.
  const std::string& ResponseHead() const { return m_head; }
  // The address the last response read came from (after redirects).
  const std::string& ResponseUrl() const { return m_responseUrl; }

 private:
  // The curl handles, their header list and error buffer (defined in the .cpp).
  struct CurlHandles;
  // What the connection step binds: the start of every request's URL.
  struct Service {
    std::string baseUrl;  // "http://host:port" or, after the move to https, "https://host:port"
  };
  // One transfer of a request: the request itself, then each redirect.
  struct Hop {
    std::string url;
    std::string verb;
    std::string body;
    bool https = false;
  };

  void LowerStage(std::int8_t stage);
  bool OpenSession();
  bool OpenService();
  bool OpenRequest();
  bool Send();
  bool Transfer(const Hop& hop, std::chrono::steady_clock::time_point deadline);
  void SetMethod(const Hop& hop);
  bool FollowRedirect(const char* location, Hop& hop);
  bool AbortRequested() const { return m_abortFlag != nullptr && m_abortFlag->load(); }
  std::string BaseUrl() const;
  bool Fail(FailureReason reason, std::string detail);
  void CloseRequest();
  void CloseService();
  void CloseSession();
  static size_t WriteCallback(char* data, size_t size, size_t count, void* self);
  static size_t HeaderCallback(char* data, size_t size, size_t count, void* self);

  std::unique_ptr<CurlHandles> m_curl;
  std::unique_ptr<Service> m_hService;
  std::unique_ptr<char[]> m_pResponse;
  std::uint32_t m_dwResponseSize = 0;
  InetOpenParam m_openParam;
  InetConnectParam m_connectParam;
  HttpOpenParam m_openRequestParam;
  HttpSendParam m_sendParam;
  std::int8_t m_nStage = 0;

  Timeouts m_timeouts;
  const std::atomic<bool>* m_abortFlag = nullptr;
  std::string m_caFile;
  // The port the server name was reached on over https; 0 = plain http.
  std::uint16_t m_httpsPort = 0;
  std::uint32_t m_received = 0;  // bytes stored by the current transfer
  bool m_cut = false;            // the current response did not fit the buffer
  long m_status = 0;
  std::string m_head;         // the current transfer's response head
  bool m_headEnded = false;   // its blank line came: later lines are trailers
  std::string m_responseUrl;
  PageResult m_failure;
};
