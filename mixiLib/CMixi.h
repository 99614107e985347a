#pragma once
// CMixi: one retrieval's client of the site. It signs in with the account's
// e-mail address and password, and reads list pages and message pages. The
// page operations sign in by themselves while no sign-in has succeeded.
//
//   CMixi mixi(email, password, L"Pavoke");
//   if (!mixi.Login()) ...;
//   IdTextList ids; bool more = true;
//   mixi.m_nPage = 1;                         // before each box
//   while (more && mixi.GetMessageList(ids, more, InboxListParams())) {}
//   CMixiMessage record;
//   mixi.GetMessage(ids[0], record, InboxPageParams());
//
// Used by one thread at a time (the retrieval worker's). WebClientInit must
// exist first.
#include <atomic>
#include <cstdint>
#include <string>

#include "mixiLib/CHttpInet.h"
#include "mixiLib/CMixiMessage.h"
#include "mixiLib/ListPageParams.h"
#include "mixiLib/ListPageScan.h"
#include "mixiLib/MessagePageParams.h"

class CMixi {
 public:
  // `email` and `password` as the settings hold them (narrow, UTF-8).
  CMixi(std::string email, std::string password, std::wstring userAgent);
  ~CMixi();
  CMixi(const CMixi&) = delete;
  CMixi& operator=(const CMixi&) = delete;

  // Posts the sign-in form; true when this attempt signed in.
  bool Login();
  // Reads list page m_nPage of a box and appends its message ids to `list`.
  // True when the page was read; then `more` tells whether it links to a
  // further page, whose number is now in m_nPage.
  bool GetMessageList(IdTextList& list, bool& more, const ListPageParams& params);
  // The same, but stops at the id `stopId` (the newest archived one): that
  // id and what follows it are not appended, and `more` becomes false.
  bool GetNewMessageList(IdTextList& list, bool& more, const std::wstring& stopId, const ListPageParams& params);
  // Reads the message page of `idText` into `record` (see ParseMessagePage).
  bool GetMessage(const std::wstring& idText, CMixiMessage& record, const MessagePageParams& params);

  // The site's host and port 80 unless set otherwise (tests use a loopback
  // server). Call before the first Login.
  void SetServer(const std::wstring& hostName, std::uint16_t port);
  void SetTimeouts(const CHttpInet::Timeouts& timeouts) { m_http.SetTimeouts(timeouts); }
  // While *flag is true, requests stop within about a second and fail.
  void SetAbortFlag(const std::atomic<bool>* flag) { m_http.SetAbortFlag(flag); }

  bool LoggedIn() const { return m_bLoggedIn; }
  // The sign-in form body (empty until the first Login).
  const std::string& LoginData() const { return m_loginData; }

  // Number of the next list page to read: 1 at first, then the number the
  // last page's next-page link carried. The caller sets it back to 1 before
  // scanning the other box.
  int m_nPage = 1;

 private:
  bool EnsureLoggedIn();
  bool FetchPage(const std::wstring& objectName);
  bool ScanList(IdTextList& list, bool& more, const std::wstring* stopId, const ListPageParams& params);

  std::string m_email;
  std::string m_password;
  std::wstring m_userAgent;
  CHttpInet m_http;
  std::string m_loginData;
  bool m_bLoginPrepared = false;
  bool m_bLoggedIn = false;
  std::wstring m_hostName;
  std::uint16_t m_port;
};

// The form-urlencoded form of `text`: every byte except letters, digits and
// "-._~" as %XX.
std::string PercentEncode(const std::string& text);
