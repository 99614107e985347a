/*
 * Picks the dialog's failure line from a run's end and, for a site error, from the web client's
 * reason, adding the technical detail in full-width brackets where there is one.
 */
#include "retrieval/RunFailureLine.h"

#include "platform/TextConvert.h"

namespace {

// "words（detail）", or the words alone when there is no detail.
std::wstring WithDetail(const std::wstring& words, const std::string& detail) {
  if (detail.empty()) return words;
  return words + L"（" + platform::NarrowToWide(detail) + L"）";
}

// The web client gives "HOST: the transport's text" for a site it could not reach.
std::wstring UnreachableLine(const std::string& detail) {
  const std::string::size_type colon = detail.find(": ");
  // Without a ": " the whole detail goes in the brackets and the site's own host is named.
  if (colon == std::string::npos) return WithDetail(L"mixi.jp に接続できません", detail);
  // For "example.test: timed out", example.test is named as the host and only "timed out" goes in
  // the brackets.
  return WithDetail(platform::NarrowToWide(detail.substr(0, colon)) + L" に接続できません", detail.substr(colon + 2));
}

std::wstring SiteLine(const RunOutcome& outcome) {
  const PageResult& reason = outcome.reason;
  switch (reason.reason) {
    case FailureReason::SignInRefused: return L"ログインできません（メールアドレスかパスワードが違います）";
    case FailureReason::SiteUnreachable: return UnreachableLine(reason.detail);
    case FailureReason::SignInUnexpected: return L"予期しないページが返されました";
    case FailureReason::SignInFailed: return L"ログインできません";
    case FailureReason::Aborted: return L"中断しました";
    // Other reasons word the run's own detail, not the reason's detail.
    default: return WithDetail(L"mixi.jp とのやりとりに失敗しました", outcome.detail);
  }
}

}  // namespace

std::wstring RunFailureLine(const RunOutcome& outcome) {
  switch (outcome.end) {
    case RunEnd::Finished:
    case RunEnd::Cancelled: return {};
    case RunEnd::SiteError: return SiteLine(outcome);
    case RunEnd::ArchiveError: return WithDetail(L"アーカイブに書き込めません", outcome.detail);
    case RunEnd::OtherError: return WithDetail(L"予期しないエラーです", outcome.detail);
  }
  return {};
}
