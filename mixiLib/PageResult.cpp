/*
 * Maps each FailureReason to a stable text key through the single table kKeys, searched linearly
 * in both directions, and words each reason in English for the command line. A key that is not in
 * the table and a code that is not in the table both fall back to TransferFailed, so reading a
 * stored record always yields a reason. IsSignInFailure picks out the four reasons that belong to
 * signing in.
 */
#include "mixiLib/PageResult.h"

namespace {

struct ReasonKey {
  FailureReason reason;
  const char* key;
};

// Keys are written into files that outlive this program version: never
// change one, only add.
constexpr ReasonKey kKeys[] = {
    {FailureReason::None, "none"},
    {FailureReason::TransferFailed, "transfer-failed"},
    {FailureReason::TimedOut, "timed-out"},
    {FailureReason::HttpStatus, "http-status"},
    {FailureReason::ResponseCut, "response-cut"},
    {FailureReason::SignInForm, "sign-in-form"},
    {FailureReason::NoUserLink, "no-user-link"},
    {FailureReason::ArchiveWrite, "archive-write"},
    {FailureReason::Aborted, "aborted"},
    {FailureReason::SignInFailed, "sign-in-failed"},
    {FailureReason::SiteUnreachable, "site-unreachable"},
    {FailureReason::SignInRefused, "sign-in-refused"},
    {FailureReason::SignInUnexpected, "sign-in-unexpected"},
};

// "words" or "words: detail" when there is a detail.
std::string WithDetail(const char* words, const std::string& detail) {
  return detail.empty() ? std::string(words) : std::string(words) + ": " + detail;
}

}  // namespace

// Scans the 13 rows in order and returns the first match. The fallback's recursive call ends at
// once, because TransferFailed has a row.
const char* FailureReasonKey(FailureReason reason) {
  for (const ReasonKey& entry : kKeys) {
    if (entry.reason == reason) return entry.key;
  }
  // A value outside the enumeration (read from a damaged file): as unknown keys do.
  return FailureReasonKey(FailureReason::TransferFailed);
}

// Keys compare exactly, case included: "Timed-Out" is not a key and reads as TransferFailed, the
// same reason FailureReasonKey falls back to, so both directions agree.
FailureReason FailureReasonFromKey(std::string_view key) {
  for (const ReasonKey& entry : kKeys) {
    if (key == entry.key) return entry.reason;
  }
  return FailureReason::TransferFailed;
}

// SignInFailed counts too, so a record from an earlier version that stored it is still treated as
// a sign-in failure.
bool IsSignInFailure(FailureReason reason) {
  switch (reason) {
    case FailureReason::SignInFailed:
    case FailureReason::SiteUnreachable:
    case FailureReason::SignInRefused:
    case FailureReason::SignInUnexpected:
      return true;
    default:
      return false;
  }
}

// ResponseCut, SignInForm, NoUserLink, Aborted, SignInRefused and None ignore any detail; the
// others append it through WithDetail or use it directly.
std::string FailureReasonText(const PageResult& result) {
  switch (result.reason) {
    case FailureReason::None:
      return "no failure";
    case FailureReason::TransferFailed:
      return WithDetail("transfer failed", result.detail);
    case FailureReason::TimedOut:
      return WithDetail("timed out", result.detail);
    case FailureReason::HttpStatus:
      // The detail is the bare status number, so "500" gives "HTTP status 500" with no colon.
      return result.detail.empty() ? "HTTP status unknown" : "HTTP status " + result.detail;
    case FailureReason::ResponseCut:
      return "response cut at the buffer limit";
    case FailureReason::SignInForm:
      return "sign-in form after a new sign-in";
    case FailureReason::NoUserLink:
      return "page without the user link";
    case FailureReason::ArchiveWrite:
      return WithDetail("archive write failed", result.detail);
    case FailureReason::Aborted:
      return "aborted";
    case FailureReason::SignInFailed:
      return WithDetail("sign-in failed", result.detail);
    case FailureReason::SiteUnreachable:  // the detail starts with the host name
      // The detail already begins with the host, so "HOST: text" gives "cannot reach HOST: text".
      return result.detail.empty() ? "cannot reach the site" : "cannot reach " + result.detail;
    case FailureReason::SignInRefused:
      return "the site refused the e-mail address or password";
    case FailureReason::SignInUnexpected:
      return WithDetail("the site answered with an unexpected page", result.detail);
  }
  // Reached only for a value outside the enumeration, and worded like TransferFailed to match
  // FailureReasonKey's fallback.
  return WithDetail("transfer failed", result.detail);
}
