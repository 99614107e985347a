/*
 * An HTTP server on loopback that plays a sign-in site with an inbox and an outbox, serving EUC-JP
 * pages built from the messages a test sets up. All settings, sessions and the request log live in
 * one State, guarded by its mutex. Every request goes through Handle: it logs the request, picks a
 * delay and a fault, then answers with a fault, a redirect, a raw page or a generated page. A POST
 * to the login target with matching form fields hands out a random session token as a cookie. An
 * optional TLS listener shares the same state and handler.
 */
#include "tests/support/FakeMixiServer.h"

#include <httplib.h>
#include <iconv.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <deque>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>

namespace {

using Box = FakeMixiServer::Box;
using Fault = FakeMixiServer::Fault;
using Listener = FakeMixiServer::Listener;

// The cookie name used both when a session is handed out in Set-Cookie and when it is looked up in
// Cookie.
constexpr const char* kCookieName = "session";
constexpr const char* kContentType = "text/html; charset=EUC-JP";

// Decodes form encoding: '+' becomes a blank and "%XX" with two hex digits becomes one byte, so
// "a%20b+c" gives "a b c". A '%' without two hex digits after it is kept as it is.
std::string PercentDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
               std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The value of `name` in an application/x-www-form-urlencoded body.
std::string FormField(const std::string& body, const std::string& name) {
  size_t pos = 0;
  // Splits the body at '&'. The loop runs while pos <= size, so an empty last pair is also
  // visited. Pairs without '=' are skipped, and the first matching name wins. For "a=1&b=2" and
  // name "b", the first pair fails, pos becomes 4, and "2" is returned. A missing field gives "",
  // the same as an empty value.
  while (pos <= body.size()) {
    size_t end = body.find('&', pos);
    if (end == std::string::npos) end = body.size();
    const std::string pair = body.substr(pos, end - pos);
    const size_t eq = pair.find('=');
    if (eq != std::string::npos && pair.substr(0, eq) == name) return PercentDecode(pair.substr(eq + 1));
    pos = end + 1;
  }
  return {};
}

// The session token in the request's Cookie headers, or "".
std::string SessionCookie(const httplib::Request& req) {
  const std::string prefix = std::string(kCookieName) + "=";
  // Every Cookie header is searched. Each is split at ';' and trimmed of leading blanks, and the
  // first item starting with "session=" yields the token, so "a=1; session=abc" gives "abc".
  for (auto [it, last] = req.headers.equal_range("Cookie"); it != last; ++it) {
    const std::string& value = it->second;
    size_t pos = 0;
    while (pos < value.size()) {
      size_t end = value.find(';', pos);
      if (end == std::string::npos) end = value.size();
      std::string item = value.substr(pos, end - pos);
      item.erase(0, item.find_first_not_of(' '));
      if (item.rfind(prefix, 0) == 0) return item.substr(prefix.size());
      pos = end + 1;
    }
  }
  return {};
}

// A query parameter of a target such as "/view_message.pl?id=..&box=inbox".
std::string QueryField(const std::string& target, const std::string& name) {
  // Only the part after the first '?' is parsed, with the form rules, so
  // "/view_message.pl?id=7&box=inbox" gives "7" for id.
  const size_t q = target.find('?');
  if (q == std::string::npos) return {};
  return FormField(target.substr(q + 1), name);
}

// times -1 makes the fault fire on every request. A positive count is used up one per request, and
// 0 means the fault is spent.
struct FaultEntry {
  Fault fault = Fault::None;
  int times = -1;
};

struct RedirectEntry {
  std::string location;
  int status = 302;
};

// The pause after each single byte of a trickled answer.
constexpr std::chrono::milliseconds kTrickleGap{200};

}  // namespace

struct FakeMixiServer::State {
  httplib::Server server;
  std::thread thread;
  // Set when listen_after_bind returns. Start stops waiting on it if the accept loop ends before
  // is_running reports true.
  std::atomic<bool> listenEnded{false};
  int port = 0;
  std::unique_ptr<httplib::SSLServer> tlsServer;
  std::thread tlsThread;
  std::atomic<bool> tlsListenEnded{false};
  // Atomic because tlsPort() reads it without taking the mutex.
  std::atomic<int> tlsPort{0};

  // Mutable so that const readers such as Requests and Targets can lock it.
  mutable std::mutex mutex;
  std::condition_variable wake;  // delays and silent answers wait on it
  // stopping ends every wait at destruction. silentReleased ends Silent waits and stays set, so
  // later Silent faults answer at once.
  bool stopping = false;
  bool silentReleased = false;

  std::string email, password;
  int pageSize = 20;
  bool crlf = false;
  // Indexed by Box cast to int. AddMessage pushes to the front, so index 0 of a deque is the
  // newest message.
  std::deque<Message> boxes[2];  // newest first
  std::map<std::string, std::string> rawPages;
  // Indexed by Listener, so a redirect set for one listener never applies to the other.
  std::map<std::string, RedirectEntry> redirects[2];  // by Listener
  std::map<std::string, FaultEntry> faults;
  // The "" key holds a delay for every target that has no entry of its own.
  std::map<std::string, std::chrono::milliseconds> delays;
  // Tokens handed out so far. ExpireSessions clears them, which sends every client back to the
  // sign-in page.
  std::vector<std::string> sessions;
  std::vector<LoggedRequest> log;
  std::mt19937_64 random{std::random_device{}()};

  int Start(httplib::Server& on, std::thread& acceptThread, std::atomic<bool>& ended, Listener listener);
  void Handle(const httplib::Request& req, httplib::Response& res, Listener listener);
  void Trickle(httplib::Response& res, std::string page);
  bool WaitFor(std::chrono::milliseconds delay);  // false when the server stops
  void WaitSilent();
  Fault TakeFault(const std::string& target);
  std::string BuildPage(const httplib::Request& req, bool signedIn, bool& setCookie);
  std::string NewSession();
  std::string Lines(const std::vector<std::string>& lines) const;
  std::string SignInPage() const;
  std::string ListPage(Box box, int page) const;
  std::string MessagePage(Box box, const std::string& id) const;
};

namespace {

// "inbox" / "outbox" from a target's box field; false for anything else.
bool ParseBox(const std::string& target, Box& box) {
  // A missing or unknown box value returns false, which makes BuildPage fall through to its
  // not-found page.
  const std::string name = QueryField(target, "box");
  if (name == "inbox") box = Box::Inbox;
  else if (name == "outbox") box = Box::Outbox;
  else return false;
  return true;
}

}  // namespace

FakeMixiServer::FakeMixiServer() : m_state(std::make_unique<State>()) {
  State& s = *m_state;
  // Only the plain HTTP listener starts here; TLS starts only through ListenTls.
  s.port = s.Start(s.server, s.thread, s.listenEnded, Listener::Http);
}

FakeMixiServer::~FakeMixiServer() {
  {
    std::lock_guard lock(m_state->mutex);
    m_state->stopping = true;
  }
  m_state->wake.notify_all();
  m_state->server.stop();
  if (m_state->tlsServer) m_state->tlsServer->stop();
  if (m_state->thread.joinable()) m_state->thread.join();
  if (m_state->tlsThread.joinable()) m_state->tlsThread.join();
}

int FakeMixiServer::State::Start(httplib::Server& on, std::thread& acceptThread, std::atomic<bool>& ended,
                                 Listener listener) {
  // Idle keep-alive connections are closed after one second.
  on.set_keep_alive_timeout(1);
  on.set_tcp_nodelay(true);  // no 40 ms Nagle stalls between header and body writes
  auto handler = [this, listener](const httplib::Request& req, httplib::Response& res) {
    Handle(req, res, listener);
  };
  // ".*" matches every path, so every GET and POST reaches Handle.
  on.Get(".*", handler);
  on.Post(".*", handler);
  const int bound = on.bind_to_any_port("127.0.0.1");
  if (bound <= 0) throw std::runtime_error("FakeMixiServer: cannot bind a loopback port");
  // The thread holds on and ended by reference. Both are members of State, which outlives the
  // thread because the destructor joins it.
  acceptThread = std::thread([&on, &ended] {
    on.listen_after_bind();
    ended = true;
  });
  // The socket already listens; wait until the accept loop runs too, so that
  // stop() in the destructor cannot come before it.
  while (!on.is_running() && !ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return bound;
}

// Only one TLS listener may run; a second call throws logic_error.
int FakeMixiServer::ListenTls(const std::string& certFile, const std::string& keyFile) {
  State& s = *m_state;
  if (s.tlsServer) throw std::logic_error("FakeMixiServer: the TLS listener runs already");
  // OpenSSL writes to the socket without MSG_NOSIGNAL: a client that hangs
  // up mid-answer must not end the test program with SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  s.tlsServer = std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str());
  if (!s.tlsServer->is_valid()) {
    // A certificate or key that cannot be used leaves no TLS server behind, so a later call with
    // good files can still start one.
    s.tlsServer.reset();
    throw std::runtime_error("FakeMixiServer: cannot use the certificate " + certFile + " with " + keyFile);
  }
  s.tlsPort = s.Start(*s.tlsServer, s.tlsThread, s.tlsListenEnded, Listener::Tls);
  return s.tlsPort;
}

int FakeMixiServer::tlsPort() const { return m_state->tlsPort; }

int FakeMixiServer::port() const { return m_state->port; }

// Any value other than Inbox gives "outbox".
const char* FakeMixiServer::BoxName(Box box) { return box == Box::Inbox ? "inbox" : "outbox"; }

std::string FakeMixiServer::ListTarget(Box box, int page) {
  return "/list_message.pl?page=" + std::to_string(page) + "&box=" + BoxName(box);
}

std::string FakeMixiServer::MessageTarget(Box box, const std::string& id) {
  return "/view_message.pl?id=" + id + "&box=" + BoxName(box);
}

void FakeMixiServer::SetCredentials(const std::string& email, const std::string& password) {
  std::lock_guard lock(m_state->mutex);
  m_state->email = email;
  m_state->password = password;
}

void FakeMixiServer::SetPageSize(int entriesPerPage) {
  std::lock_guard lock(m_state->mutex);
  // Zero or a negative count becomes 1, so ListPage never works with empty pages.
  m_state->pageSize = std::max(1, entriesPerPage);
}

void FakeMixiServer::SetCrLf(bool crlf) {
  std::lock_guard lock(m_state->mutex);
  m_state->crlf = crlf;
}

void FakeMixiServer::AddMessage(Box box, const Message& message) {
  std::lock_guard lock(m_state->mutex);
  m_state->boxes[static_cast<int>(box)].push_front(message);
}

void FakeMixiServer::SetMessages(Box box, const std::vector<Message>& newestFirst) {
  std::lock_guard lock(m_state->mutex);
  m_state->boxes[static_cast<int>(box)].assign(newestFirst.begin(), newestFirst.end());
}

void FakeMixiServer::SetRawPage(const std::string& target, const std::string& bytes) {
  std::lock_guard lock(m_state->mutex);
  m_state->rawPages[target] = bytes;
}

void FakeMixiServer::AddRedirect(const std::string& target, const std::string& location, int status,
                                 Listener listener) {
  std::lock_guard lock(m_state->mutex);
  // A later call for the same target and listener replaces the earlier redirect.
  m_state->redirects[static_cast<int>(listener)][target] = RedirectEntry{location, status};
}

void FakeMixiServer::ExpireSessions() {
  std::lock_guard lock(m_state->mutex);
  m_state->sessions.clear();
}

void FakeMixiServer::SetFault(const std::string& target, Fault fault, int times) {
  std::lock_guard lock(m_state->mutex);
  // Replaces any earlier fault for the target, count included.
  m_state->faults[target] = FaultEntry{fault, times};
}

void FakeMixiServer::SetDelay(const std::string& target, std::chrono::milliseconds delay) {
  std::lock_guard lock(m_state->mutex);
  m_state->delays[target] = delay;
}

void FakeMixiServer::ClearFaults() {
  std::lock_guard lock(m_state->mutex);
  // Delays are cleared along with faults.
  m_state->faults.clear();
  m_state->delays.clear();
}

void FakeMixiServer::ReleaseSilent() {
  {
    std::lock_guard lock(m_state->mutex);
    m_state->silentReleased = true;
  }
  m_state->wake.notify_all();
}

std::vector<FakeMixiServer::LoggedRequest> FakeMixiServer::Requests() const {
  std::lock_guard lock(m_state->mutex);
  // Returns a copy taken under the lock, so the caller can read it while handlers keep appending.
  return m_state->log;
}

std::vector<std::string> FakeMixiServer::Targets() const {
  std::lock_guard lock(m_state->mutex);
  std::vector<std::string> targets;
  for (const auto& r : m_state->log) targets.push_back(r.target);
  return targets;
}

std::vector<std::string> FakeMixiServer::Targets(Listener listener) const {
  std::lock_guard lock(m_state->mutex);
  std::vector<std::string> targets;
  for (const auto& r : m_state->log) {
    // Uses the tls flag that Handle records for each request.
    if (r.tls == (listener == Listener::Tls)) targets.push_back(r.target);
  }
  return targets;
}

int FakeMixiServer::CountRequests(const std::string& target) const {
  std::lock_guard lock(m_state->mutex);
  return static_cast<int>(std::count_if(m_state->log.begin(), m_state->log.end(),
                                        [&](const LoggedRequest& r) { return r.target == target; }));
}

void FakeMixiServer::ClearRequests() {
  std::lock_guard lock(m_state->mutex);
  m_state->log.clear();
}

// Converts UTF-8 to EUC-JP-MS through a 256-byte buffer. E2BIG only means the buffer filled, so
// the loop goes round again with the rest of the input.
std::string FakeMixiServer::ToEucJp(const std::string& utf8) {
  iconv_t cd = iconv_open("EUC-JP-MS", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv cannot encode EUC-JP-MS");
  std::string out;
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char buffer[256];
  while (inLeft > 0) {
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer, static_cast<size_t>(outPtr - buffer));
    // On any other failure one '?' stands in for the character. The input steps past the lead byte
    // and every continuation byte (10xxxxxx) after it, so a 3-byte character that cannot be
    // encoded becomes a single '?'.
    if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
      // A character EUC-JP cannot hold (or broken UTF-8): write "?" and skip it.
      out += '?';
      do {
        ++in;
        --inLeft;
      } while (inLeft > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80);
    }
  }
  iconv_close(cd);
  return out;
}

// ---------------------------------------------------------------------------

void FakeMixiServer::State::Handle(const httplib::Request& req, httplib::Response& res, Listener listener) {
  // The token is read without the lock. Shared state is touched only in the two locked blocks, and
  // the waits run between them with the lock released.
  const std::string token = SessionCookie(req);
  std::chrono::milliseconds delay{0};
  Fault fault;
  bool signedIn;
  std::size_t logIndex;
  {
    std::lock_guard lock(mutex);
    // Whether the request is signed in is fixed when it arrives; a session expired during a delay
    // still counts.
    signedIn = !token.empty() && std::find(sessions.begin(), sessions.end(), token) != sessions.end();
    LoggedRequest entry;
    entry.method = req.method;
    entry.target = req.target;
    entry.body = req.body;
    entry.headers.insert(req.headers.begin(), req.headers.end());
    entry.hadSession = signedIn;
    entry.remotePort = req.remote_port;
    entry.time = std::chrono::steady_clock::now();
    entry.tls = listener == Listener::Tls;
    log.push_back(std::move(entry));
    // The index is kept so the built page can be stored later. The lock is dropped in between,
    // which is why the page store below checks that the index still exists.
    logIndex = log.size() - 1;
    // A target's own delay wins over the "" delay for all targets.
    if (auto it = delays.find(req.target); it != delays.end()) delay = it->second;
    else if (auto all = delays.find(""); all != delays.end()) delay = all->second;
    // A limited fault is used up here, once per request, even when the request then ends during
    // its delay.
    fault = TakeFault(req.target);
  }
  // If the server stops during the delay, the handler returns with the response untouched.
  if (delay.count() > 0 && !WaitFor(delay)) return;

  switch (fault) {
    case Fault::Status500:
      res.status = 500;
      res.set_content("Internal Server Error", "text/plain");
      return;
    case Fault::Empty:
      res.status = 200;
      res.set_content("", kContentType);
      return;
    // Silent waits for ReleaseSilent or shutdown, then goes on to a normal answer.
    case Fault::Silent:
      WaitSilent();
      break;
    default:
      break;
  }

  std::string page;
  bool setCookie = false;
  {
    std::lock_guard lock(mutex);
    const auto& ours = redirects[static_cast<int>(listener)];
    // Redirects are checked before BuildPage, so a redirected request needs no session, gets no
    // cookie and leaves no page in its log entry.
    if (auto it = ours.find(req.target); it != ours.end()) {
      res.set_redirect(it->second.location, it->second.status);
      return;
    }
    page = BuildPage(req, signedIn, setCookie);
    if (logIndex < log.size()) log[logIndex].page = page;  // unless ClearRequests came between
    // A successful sign-in adds a new token; tokens handed out earlier stay valid.
    if (setCookie) res.set_header("Set-Cookie", std::string(kCookieName) + "=" + NewSession() + "; path=/");
  }

  // Huge pads the page with 100-byte lines (99 'x' and a newline) until it reaches kHugePageBytes,
  // then cuts it to exactly that size.
  if (fault == Fault::Huge) {
    const std::string filler = std::string(99, 'x') + "\n";
    while (page.size() < kHugePageBytes) page += filler;
    page.resize(kHugePageBytes);
  }
  if (fault == Fault::CloseMidResponse) {
    // Announce the whole page, send half of it, then drop the connection.
    auto shared = std::make_shared<std::string>(std::move(page));
    // Padding a page shorter than 2 bytes to 64 or more makes the half that is sent non-empty.
    if (shared->size() < 2) shared->append(64, ' ');
    // Content-Length announces the full size. The first call writes half, and the next call
    // returns false, which ends the transfer short of the announced length.
    res.set_content_provider(shared->size(), kContentType, [shared](size_t offset, size_t, httplib::DataSink& sink) {
      if (offset > 0) return false;
      sink.write(shared->data(), shared->size() / 2);
      return true;
    });
    return;
  }
  if (fault == Fault::Trickle) {
    Trickle(res, std::move(page));
    return;
  }
  if (fault == Fault::ChunkedWithCookie) {
    auto shared = std::make_shared<std::string>(std::move(page));
    res.status = 200;
    res.set_header("Set-Cookie", "tracker=seen; path=/");
    // Sends a Set-Cookie that is not the session, then the page in chunks of a third of its size
    // plus one. A 10-byte page goes out as 4, 4 and 2 bytes, and the call at offset 10 ends the
    // chunks with done().
    res.set_chunked_content_provider(kContentType, [shared](size_t offset, httplib::DataSink& sink) {
      const size_t piece = shared->size() / 3 + 1;
      if (offset < shared->size()) {
        sink.write(shared->data() + offset, std::min(piece, shared->size() - offset));
      } else {
        sink.done();
      }
      return true;
    });
    return;
  }
  // Reached with no fault, with None, or after a released Silent wait.
  res.status = 200;
  res.set_content(page, kContentType);
}

void FakeMixiServer::State::Trickle(httplib::Response& res, std::string page) {
  // The whole length is announced; the bytes follow one at a time, so a
  // client sees a live but hopelessly slow transfer.
  auto shared = std::make_shared<std::string>(std::move(page));
  res.status = 200;
  res.set_content_provider(shared->size(), kContentType,
                           [this, shared](size_t offset, size_t, httplib::DataSink& sink) {
                             // Each call writes the one byte at offset, and the server calls again
                             // with the next offset until the announced length is sent. At 200 ms
                             // per byte, a 1000-byte page takes 200 seconds. Returns false when
                             // the write fails or the server stops.
                             if (!sink.write(shared->data() + offset, 1)) return false;  // the client left
                             return WaitFor(kTrickleGap);
                           });
}

bool FakeMixiServer::State::WaitFor(std::chrono::milliseconds delay) {
  std::unique_lock lock(mutex);
  // wait_for with a predicate returns true when stopping became true. The result is therefore
  // inverted: true after the full delay, false on shutdown.
  return !wake.wait_for(lock, delay, [this] { return stopping; });
}

void FakeMixiServer::State::WaitSilent() {
  std::unique_lock lock(mutex);
  // No timeout: only ReleaseSilent or the destructor ends this wait.
  wake.wait(lock, [this] { return stopping || silentReleased; });
}

// Called from Handle with the mutex held.
Fault FakeMixiServer::State::TakeFault(const std::string& target) {
  auto it = faults.find(target);
  if (it == faults.end() || it->second.times == 0) return Fault::None;
  if (it->second.times > 0) --it->second.times;
  return it->second.fault;
}

std::string FakeMixiServer::State::NewSession() {
  // 32 hex digits from two 64-bit draws, plus room for the terminating NUL.
  char token[33];
  std::snprintf(token, sizeof token, "%016llx%016llx", static_cast<unsigned long long>(random()),
                static_cast<unsigned long long>(random()));
  sessions.push_back(token);
  return token;
}

std::string FakeMixiServer::State::BuildPage(const httplib::Request& req, bool signedIn, bool& setCookie) {
  const auto raw = rawPages.find(req.target);
  // On the login target, setCookie depends only on the POSTed email and password, even when a raw
  // page is set for it. A GET never signs in.
  if (req.target == kLoginTarget) {
    setCookie = req.method == "POST" && FormField(req.body, "email") == email &&
                FormField(req.body, "password") == password;
    if (raw != rawPages.end()) return raw->second;
    if (!setCookie) return SignInPage();
    // The success page carries kRefreshMarker instead of a form.
    return Lines({"<html><head>", kRefreshMarker, "</head><body></body></html>"});
  }
  // Without a session, every other target gets the sign-in page, even one with a raw page set.
  if (!signedIn) return SignInPage();
  if (raw != rawPages.end()) return raw->second;

  Box box;
  // The path is compared without its query, so the parameters may come in any order.
  const std::string path = req.target.substr(0, req.target.find('?'));
  if (path == "/list_message.pl" && ParseBox(req.target, box)) {
    // atoi gives 0 for a missing or non-numeric page, and ListPage lists nothing for page 0.
    return ListPage(box, std::atoi(QueryField(req.target, "page").c_str()));
  }
  if (path == "/view_message.pl" && ParseBox(req.target, box)) {
    return MessagePage(box, QueryField(req.target, "id"));
  }
  return Lines({"<html><body>", "<p>ページが見つかりません</p>", "</body></html>"});
}

std::string FakeMixiServer::State::Lines(const std::vector<std::string>& lines) const {
  std::string out;
  // Each line is converted to EUC-JP and ended with LF, or with CR LF after SetCrLf(true). The
  // last line is ended too.
  for (const auto& line : lines) out += ToEucJp(line) + (crlf ? "\r\n" : "\n");
  return out;
}

std::string FakeMixiServer::State::SignInPage() const {
  return Lines({"<html><head><title>mixi</title></head><body>",
                "<form action=\"/login.pl\" method=\"post\">",
                "<input type=\"text\" name=\"email\"><input type=\"password\" name=\"password\">",
                "</form>", "</body></html>"});
}

std::string FakeMixiServer::State::ListPage(Box box, int page) const {
  const auto& messages = boxes[static_cast<int>(box)];
  const std::string name = BoxName(box);
  std::vector<std::string> lines = {"<html><head><title>メッセージ</title></head><body>", "<table>"};
  // Pages count from 1: with pageSize 20, page 2 covers messages 20 to 39. A page of 0 or less
  // starts at the end and lists nothing, and last is capped at the box size.
  const size_t first = page >= 1 ? static_cast<size_t>(page - 1) * static_cast<size_t>(pageSize) : messages.size();
  const size_t last = std::min(messages.size(), first + static_cast<size_t>(pageSize));
  for (size_t i = first; i < last; ++i) {
    const Message& m = messages[i];
    lines.push_back("<tr><td><a href=\"view_message.pl?id=" + m.id + "&box=" + name + "&page=" +
                    std::to_string(page) + "\">" + m.title + "</a></td><td>" + m.nickname + "</td></tr>");
  }
  lines.push_back("</table>");
  // A next-page link appears only while messages remain beyond this page. With 45 messages at 20
  // per page, pages 1 and 2 get a link and page 3 does not.
  if (last < messages.size()) {
    lines.push_back("<a href=\"list_message.pl?page=" + std::to_string(page + 1) + "&box=" + name +
                    "\">次を表示</a>");
  }
  lines.push_back("</body></html>");
  return Lines(lines);
}

std::string FakeMixiServer::State::MessagePage(Box box, const std::string& id) const {
  const auto& messages = boxes[static_cast<int>(box)];
  const auto it = std::find_if(messages.begin(), messages.end(), [&](const Message& m) { return m.id == id; });
  if (it == messages.end()) {
    return Lines({"<html><body>", "<p>このメッセージは存在しません</p>", "</body></html>"});
  }
  const Message& m = *it;
  std::string body;
  // Body lines are joined with "\r<br>", the sequence the cleanup's first pattern turns into CR
  // LF.
  for (size_t i = 0; i < m.bodyLines.size(); ++i) body += (i ? "\r<br>" : "") + m.bodyLines[i];
  char date[96];
  // The date fields are written as plain numbers, without zero padding.
  std::snprintf(date, sizeof date, "<dd>%d年%d月%d日 %d時%d分</dd>", m.year, m.month, m.day, m.hour, m.minute);
  // A user who left the site has no page to link to: the name stands as
  // plain text and there is no one to reply to.
  const bool departed = m.userId == 0;
  // Built once and used both for the sender's name and for the reply button below.
  const std::string userLink = "<a href=\"show_friend.pl?id=" + std::to_string(m.userId) + "\">";
  const std::string sender = departed ? m.nickname : userLink + m.nickname + "</a>";
  std::vector<std::string> lines = {
      "<html><head><title>メッセージ詳細</title></head><body>",
      "<div class=\"messageDetailHead\">",
      "<dl><dt>差出人</dt><dd>" + sender + "</dd></dl>",
      date,
      "<h3>" + m.title + "</h3>",
      "</div>",
      "<div id=\"message_body\" class=\"messageDetailBody FANCYURL_EMBED\">" + body + "</div>",
      "<div class=\"formButtons01\">",
  };
  if (!departed) lines.push_back(userLink + "返信</a>");
  lines.insert(lines.end(), {"</div>", "</body></html>"});
  return Lines(lines);
}
