#pragma once
// FakeMixiServer: a real HTTP server on 127.0.0.1 that plays the mixi web site
// for tests (sign-in, list pages, message pages), with a request log and fault
// knobs.
//
// How to use it:
//   FakeMixiServer site;                          // listening on a free port now
//   site.SetCredentials("me@example.com", "p&ss=1");
//   site.SetPageSize(20);                         // list entries per list page
//   site.AddMessage(FakeMixiServer::Box::Inbox,   // becomes the newest message
//                   {"0123456789abcdef0123456789abcdef", 123, "なまえ", "件名",
//                    2009, 7, 6, 9, 5, {"line one", "line two"}});
//   CMixi mixi("me@example.com", "p&ss=1", L"Pavoke");
//   mixi.SetServer(L"127.0.0.1", site.port());
//   ... run the client ...
//   EXPECT_EQ(site.CountRequests(FakeMixiServer::ListTarget(Box::Inbox, 1)), 1);
//   for (const auto& r : site.Requests()) { r.target; r.time; r.headers; ... }
// The destructor stops the server and waits for its threads (a silent,
// delayed or trickling response is released at once).
//
// The same site over TLS, on a second loopback port (certificate files from
// TestCertificateAuthority):
//   const int tlsPort = site.ListenTls(files.certFile, files.keyFile);
//   site.AddRedirect("/login.pl", "https://localhost:" + std::to_string(tlsPort) + "/login.pl");
// Both listeners serve the same messages, sessions and faults and write one
// request log (LoggedRequest::tls tells them apart); a redirect belongs to
// one listener.
//
// What it serves (every page EUC-JP encoded as the site's code page 51932;
// fixture texts are UTF-8 and are put into the HTML as they are, so they may
// hold markup or entities on purpose):
//   POST /login.pl   form "email=..&password=..&next_url=..&sticky=on",
//                    percent-decoded. Right credentials: a "session" cookie
//                    (Set-Cookie) and a page with the refresh marker. Wrong
//                    ones: the sign-in page, no cookie.
//   GET /list_message.pl?page=N&box=inbox|outbox
//                    list page N of the box, newest first, one message link
//                    per line, and the "次を表示" link to page N+1 when there
//                    are more messages.
//   GET /view_message.pl?id=ID&box=inbox|outbox
//                    the message page: user link, title, date, body between
//                    the body markers (body lines joined by "\r<br>", the way
//                    the site writes line breaks), and a "返信" reply link
//                    to the user after the body. An unknown id gives a page
//                    without any of these.
//                    A Message with userId 0 is from a user who left the
//                    site: its sender <dd> holds the nickname as plain text
//                    (e.g. "(退会したユーザー)") without a link, and the reply
//                    link is left out.
// Any request without a valid session cookie (other than the sign-in) gets
// the sign-in page with status 200, like the site after it dropped a sign-in.
// Page lines end with "\n"; SetCrLf(true) makes them end with "\r\n".
//
// Thread safety: every method may be called from any thread while requests
// are being served (e.g. AddMessage during a run to make new messages appear).
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class FakeMixiServer {
 public:
  enum class Box { Inbox, Outbox };

  struct Message {
    std::string id;  // 32 lower-case hex digits, as in the site's links
    int userId = 0;        // 0: a user who left the site (no user link on the page)
    std::string nickname;  // UTF-8
    std::string title;     // UTF-8
    int year = 2009, month = 1, day = 1, hour = 0, minute = 0;
    std::vector<std::string> bodyLines;  // UTF-8
  };

  enum class Fault {
    None,
    Status500,         // answers 500 with a short text
    CloseMidResponse,  // sends headers and part of the page, then closes the connection
    Silent,            // sends nothing until the server stops (or ReleaseSilent)
    Huge,              // the normal page padded with filler lines to kHugePageBytes
    Empty,             // 200 with an empty body
    Trickle,           // the normal page, one byte about every 200 ms, until the server stops
    ChunkedWithCookie, // the normal page in chunked transfer encoding, in three chunks, with a
                       // tracking cookie (Set-Cookie) of its own
  };

  enum class Listener { Http, Tls };

  struct LoggedRequest {
    std::string method;  // "GET", "POST"
    std::string target;  // path with query, e.g. "/list_message.pl?page=1&box=inbox"
    std::string body;    // the raw request body (the sign-in form)
    std::multimap<std::string, std::string> headers;  // as received
    bool hadSession = false;  // carried a valid session cookie
    int remotePort = 0;       // the client's port: equal ports = one reused connection
    std::chrono::steady_clock::time_point time;  // when the request arrived
    bool tls = false;         // came in on the TLS listener
    // The page built for the answer (EUC-JP), before a fault shaped how it
    // was sent; empty for a redirect and for the Status500, Empty and Silent
    // faults.
    std::string page;
  };

  static constexpr std::size_t kHugePageBytes = 700000;
  static constexpr const char* kLoginTarget = "/login.pl";
  // The sign-in success marker the site puts into its answer.
  static constexpr const char* kRefreshMarker =
      "<meta http-equiv=\"refresh\" content=\"0;url=/check.pl?n=%2Fhome.pl\">";

  FakeMixiServer();   // starts listening on 127.0.0.1, on a free port
  ~FakeMixiServer();  // stops and joins
  FakeMixiServer(const FakeMixiServer&) = delete;
  FakeMixiServer& operator=(const FakeMixiServer&) = delete;

  int port() const;
  // Also serves the site over TLS on another free port of 127.0.0.1, with
  // the server certificate (PEM, its chain after it) and key in these files.
  // Returns that port; throws when the files cannot be used. Call once,
  // before any request.
  int ListenTls(const std::string& certFile, const std::string& keyFile);
  int tlsPort() const;  // 0 until ListenTls

  // Targets as the client requests them.
  static std::string ListTarget(Box box, int page);
  static std::string MessageTarget(Box box, const std::string& id);
  static const char* BoxName(Box box);  // "inbox" / "outbox"

  // --- content ---
  void SetCredentials(const std::string& email, const std::string& password);
  void SetPageSize(int entriesPerPage);  // default 20
  void SetCrLf(bool crlf);               // default false ("\n" line ends)
  // Adds `message` as the newest message of `box` (first on list page 1).
  void AddMessage(Box box, const Message& message);
  // Replaces the box's messages; `newestFirst[0]` is listed first.
  void SetMessages(Box box, const std::vector<Message>& newestFirst);
  // Serves exactly `bytes` (status 200) for `target` instead of the built
  // page; the session rule still applies, and for kLoginTarget the cookie is
  // still set when the credentials are right.
  void SetRawPage(const std::string& target, const std::string& bytes);
  // Answers `target`, when asked on `listener`, with a redirect (`status`)
  // to `location`.
  void AddRedirect(const std::string& target, const std::string& location, int status = 302,
                   Listener listener = Listener::Http);
  // Forgets every session: later page requests get the sign-in page.
  void ExpireSessions();

  // --- faults ---
  // `target` fails with `fault` for its next `times` requests (-1: always).
  void SetFault(const std::string& target, Fault fault, int times = -1);
  // Every answer to `target` ("" = every target) waits `delay` first.
  void SetDelay(const std::string& target, std::chrono::milliseconds delay);
  void ClearFaults();       // faults and delays
  void ReleaseSilent();     // lets silent answers end (with the normal page)

  // --- request log ---
  std::vector<LoggedRequest> Requests() const;
  std::vector<std::string> Targets() const;  // the targets in arrival order
  std::vector<std::string> Targets(Listener listener) const;  // those that came in on `listener`
  int CountRequests(const std::string& target) const;
  void ClearRequests();

  // EUC-JP (code page 51932) bytes of a UTF-8 text; characters it cannot
  // hold become "?". Tests use it to build raw pages.
  static std::string ToEucJp(const std::string& utf8);

 private:
  struct State;
  std::unique_ptr<State> m_state;
};
