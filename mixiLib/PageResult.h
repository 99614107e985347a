#pragma once
// PageResult: the outcome of fetching one page or one message. A failure is
// kept once, as a code and the technical detail; the run record stores the
// code by its key, and each front end words it in its own language.
#include <cstdint>
#include <string>
#include <string_view>

// Why a page or a message could not be had: kept once as a code and the
// technical detail; each front end words it in its own language.
enum class FailureReason : std::uint8_t {
  None = 0,
  TransferFailed = 1,  // DNS, connect, reset, TLS...: detail = the transport's own text
  TimedOut = 2,        // connect or stall timeout: detail = the transport's text
  HttpStatus = 3,      // a final answer other than 2xx: detail = the status number, e.g. "500"
  ResponseCut = 4,     // the response did not fit the 524,288-byte buffer
  SignInForm = 5,      // the page still held the sign-in form after a new sign-in
  NoUserLink = 6,      // a message page without the user link (and not a departed user's page)
  ArchiveWrite = 7,    // set by the retrieval worker: the user or message insert failed
  Aborted = 8,         // the run was aborted (quitting); not a real failure of the page
  SignInFailed = 9,    // any failed sign-in, as earlier versions stored it (read, never made now)
  // Why a sign-in failed (the first one of a run, or one after a lapsed session):
  SiteUnreachable = 10,   // no answer: DNS, connect, TLS, timeout...; detail = "HOST: the transport's own text"
  SignInRefused = 11,     // the answer held the sign-in form again: a wrong e-mail address or password
  SignInUnexpected = 12,  // any other answer without the success marker; detail = e.g. "HTTP status 500"
};

struct PageResult {
  FailureReason reason = FailureReason::None;
  std::string detail;  // technical detail, may be empty
  bool ok() const { return reason == FailureReason::None; }
};

// Stable lower-case key stored in files ("transfer-failed", "timed-out",
// "http-status", "response-cut", "sign-in-form", "no-user-link",
// "archive-write", "aborted", "sign-in-failed", "site-unreachable",
// "sign-in-refused", "sign-in-unexpected", "none") and back.
const char* FailureReasonKey(FailureReason reason);
// An unknown key (a file from a later version) reads as TransferFailed.
FailureReason FailureReasonFromKey(std::string_view key);

// Whether `reason` says that a sign-in failed: a run cannot go on without one.
bool IsSignInFailure(FailureReason reason);

// English words for the command line, e.g. "HTTP status 500",
// "transfer failed: Connection refused", "page without the user link",
// "cannot reach mixi.jp: Could not resolve host: mixi.jp".
std::string FailureReasonText(const PageResult& result);
