#pragma once
// CMixi: one retrieval's client of the site. It signs in with the account's
// e-mail address and password, and reads list pages and message pages. The
// page operations sign in by themselves while no sign-in has succeeded.
//
//   CMixi mixi(email, password, L"Pavoke");
//   mixi.SetPause([&] { return worker.Pause(1s); });  // paces a new sign-in
//   if (!mixi.Login()) ...;
//   IdTextList ids; bool more = true;
//   mixi.m_nPage = 1;                         // before each box
//   while (more && mixi.FetchMessageList(ids, more, nullptr, InboxListParams()).ok()) {}
//   CMixiMessage record;
//   const PageResult result = mixi.FetchMessage(ids[0], record, InboxPageParams());
//
// A page fetch fails, and the page is neither scanned nor parsed, when the
// transfer fails, the response is empty, its final status is not 2xx or it
// did not fit the response buffer. The result says which.
//
// A lapsed session: the site answers a page request with its sign-in form
// (see HoldsSignInForm). The fetch then pauses, signs in again with the same
// form body, pauses, and asks for the same page once more: at most one new
// sign-in per page fetch. A failed sign-in gives its reason (see
// LastSignIn); a repeated page that still holds the form gives SignInForm.
// When no session lapses, the requests are exactly the page requests (and
// the first sign-in).
//
// Transport (see CHttpInet): plain HTTP to the site's port 80 by default.
// When the site redirects to https on its own host name, the run moves there
// for good: the sign-in form is posted again to the https address, and every
// later request (a new sign-in, each page, a redirect to the site's plain
// address) goes over https, with the certificate and host name verified
// against the system's CA store. A server that fails that check gets
// nothing, and the form does not go over plain HTTP again. A redirect to
// another host name is never followed: neither the form nor a cookie goes
// there; the page fails with TransferFailed, the sign-in with
// SignInUnexpected, both with the detail "redirect to another host: NAME".
// Connecting may take 30 s; a transfer fails under 256 bytes a second over
// 60 s and a request after 10 minutes (TimedOut; SiteUnreachable for a
// sign-in); the abort flag ends a request within about a second, during a
// DNS look-up or a connect too.
//
// The fetches throw DecoderUnavailable when the system cannot decode the
// site's pages at all (see DecodePageLines): no page could ever be read.
//
// Used by one thread at a time (the retrieval worker's). WebClientInit must
// exist first.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "mixiLib/CHttpInet.h"
#include "mixiLib/CMixiMessage.h"
#include "mixiLib/ListPageParams.h"
#include "mixiLib/ListPageScan.h"
#include "mixiLib/MessagePageParams.h"
#include "mixiLib/PageResult.h"
#include "mixiLib/ReceivedResponse.h"

class CMixi {
 public:
  // `email` and `password` as the settings hold them (narrow, UTF-8).
  CMixi(std::string email, std::string password, std::wstring userAgent);
  ~CMixi();
  CMixi(const CMixi&) = delete;
  CMixi& operator=(const CMixi&) = delete;

  // Posts the sign-in form; true when this attempt signed in.
  bool Login();
  // Why the last sign-in attempt (Login's, or a fetch's own) failed; None
  // after a success or before any:
  //  - SiteUnreachable: no answer (DNS, connect, TLS, timeout); the detail
  //    is the host name set with SetServer, ": ", and the transport's text;
  //  - SignInRefused: the answer held the sign-in form again (see
  //    HoldsSignInForm): the site did not take the address or password;
  //  - SignInUnexpected: any other answer without the success marker; the
  //    detail says what it was when known ("HTTP status 500", "empty
  //    response", "redirect to another host: NAME");
  //  - Aborted: the abort flag ended the request.
  const PageResult& LastSignIn() const { return m_lastSignIn; }

  // Reads list page m_nPage of a box and appends its message ids to `list`.
  // On success `more` tells whether it links to a further page, whose number
  // is now in m_nPage. With a `stopId` (the newest archived id) the scan stops
  // there: that id and what follows it are not appended, and `more` becomes
  // false. On failure nothing is appended, `more` is false and m_nPage
  // unchanged; when no sign-in could be made `more` is left alone. With
  // `info`, it tells what the page held (all zero when it was not scanned).
  PageResult FetchMessageList(IdTextList& list, bool& more, const std::wstring* stopId,
                              const ListPageParams& params, ListPageInfo* info = nullptr);
  // Reads and parses the message page of idText (see ParseMessagePage). ok()
  // only when the record can be stored: the page has a user link, or it is a
  // departed user's page; otherwise NoUserLink. A page that could not be had
  // leaves `record` untouched.
  PageResult FetchMessage(const std::wstring& idText, CMixiMessage& record, const MessagePageParams& params);
  // Called before the new sign-in and before the repeated request of a
  // lapsed session (the worker's one-second pause). False = aborted: the
  // fetch gives up with FailureReason::Aborted. Unset: no pause.
  void SetPause(std::function<bool()> pause) { m_pause = std::move(pause); }
  // Called with every response to a list page or message page request
  // (error pages, cut pages and a lapsed session's sign-in form included),
  // before it is scanned or parsed. Never with a sign-in exchange, which
  // holds the password. Unset: nothing is handed over.
  using PageSink = std::function<void(const ReceivedResponse&)>;
  void SetPageSink(PageSink sink) { m_pageSink = std::move(sink); }

  // The same fetches, answering only whether a page was read: true also for
  // a page that is read but unusable (an error status, a cut response, the
  // sign-in form, a message page without the user link); false when no
  // sign-in could be made, the transfer failed or the response was empty.
  bool GetMessageList(IdTextList& list, bool& more, const ListPageParams& params);
  bool GetNewMessageList(IdTextList& list, bool& more, const std::wstring& stopId, const ListPageParams& params);
  bool GetMessage(const std::wstring& idText, CMixiMessage& record, const MessagePageParams& params);

  // The site's host and port 80 unless set otherwise (tests use a loopback
  // server). Call before the first Login.
  void SetServer(const std::wstring& hostName, std::uint16_t port);
  void SetTimeouts(const CHttpInet::Timeouts& timeouts) { m_http.SetTimeouts(timeouts); }
  // https servers must be signed by the CA certificates in this PEM file
  // instead of the system's store. For tests; call before the first Login.
  void SetCaFile(const std::string& path) { m_http.SetCaFile(path); }
  // While *flag is true, requests stop within about a second and fail with
  // FailureReason::Aborted.
  void SetAbortFlag(const std::atomic<bool>* flag) { m_http.SetAbortFlag(flag); }

  bool LoggedIn() const { return m_bLoggedIn; }
  // The sign-in form body (empty until the first Login).
  const std::string& LoginData() const { return m_loginData; }

  // Number of the next list page to read: 1 at first, then the number the
  // last page's next-page link carried. The caller sets it back to 1 before
  // scanning the other box.
  int m_nPage = 1;

 private:
  PageResult SignIn();
  PageResult PostSignInForm();
  // What a sign-in request that got no answer, or the answer it got, means.
  PageResult SignInTransferFailure() const;
  PageResult SignInAnswer() const;
  PageResult EnsureSignedIn();
  bool Pause() const { return !m_pause || m_pause(); }
  PageResult FetchPage(const std::wstring& objectName);
  PageResult RequestPage(const std::wstring& objectName);
  PageResult SignInAgainAndRepeat(const std::wstring& objectName);

  std::string m_email;
  std::string m_password;
  std::wstring m_userAgent;
  CHttpInet m_http;
  std::string m_loginData;
  bool m_bLoginPrepared = false;
  bool m_bLoggedIn = false;
  PageResult m_lastSignIn;
  std::wstring m_hostName;
  std::uint16_t m_port;
  std::function<bool()> m_pause;
  PageSink m_pageSink;
};

// The form-urlencoded form of `text`: every byte except letters, digits and
// "-._~" as %XX.
std::string PercentEncode(const std::string& text);
