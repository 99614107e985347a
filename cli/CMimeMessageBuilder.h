#pragma once
// Turns an archived message into an Internet message (RFC 5322 text, LF line
// ends) with GMime, for the mbox and Maildir exports:
//   Date        the stored minute in +0900 (left out when the archive holds
//               no valid date, or one before 1970 that mail cannot carry: a
//               made-up one would be wrong)
//   From / To   the other user as "nickname <USERID@mixi.invalid>" (the sender
//               for the inbox, the recipient for the outbox) and the archive's
//               owner as <me@mixi.invalid>; non-ASCII words RFC 2047 encoded
//   Subject     the title, RFC 2047 encoded (UTF-8) where needed
//   Message-Id  <32 hex digits of the message id@mixi.jp>
//   body        text/plain; charset=utf-8, line breaks as LF, 8bit unless a
//               line is too long for it (then quoted-printable)
// Nickname, title and body are as the site showed them (DisplayText.h).
// The ".invalid" domain (RFC 2606) makes sure no mail program ever sends to
// these made-up addresses. The output depends on the row alone.
//
// GMime objects are costly to change and to write out whole, and an export
// writes a hundred thousand messages. So a message with an 8bit body is put
// together from its header lines, each made by the GMime formatter that
// GMime's own message writer uses for it: Date, Subject and Message-Id per
// message, From and To once per user, the content headers once. A body that
// needs quoted-printable goes through the whole GMime message. On creation
// the builder checks that both ways give the same bytes for a few sample
// messages; if this GMime writes messages differently, every message takes
// the whole way.
#include <string>
#include <string_view>
#include <unordered_map>

#include <gmime/gmime.h>

#include "cli/GObjectPtr.h"
#include "store/CArchiveReader.h"

class CMimeMessageBuilder {
 public:
  static constexpr const char* kOwnerAddress = "me@mixi.invalid";
  static constexpr const char* kUserDomain = "mixi.invalid";
  static constexpr const char* kMessageIdDomain = "mixi.jp";

  // A GMimeInit must be alive for the builder's lifetime.
  CMimeMessageBuilder();
  ~CMimeMessageBuilder();
  CMimeMessageBuilder(const CMimeMessageBuilder&) = delete;
  CMimeMessageBuilder& operator=(const CMimeMessageBuilder&) = delete;

  // The message text; valid until the next call.
  std::string_view Build(const CArchiveReader::Row& row, CArchiveReader::Box box);

  // "12345@mixi.invalid"
  static std::string UserAddress(int userId);

 private:
  struct CachedUser {
    std::string nickname;
    GObjectPtr<InternetAddress> address;
    std::string fromLine;  // "From: …\n" as GMime writes it
    std::string toLine;    // "To: …\n"
  };

  CachedUser& User(int userId, const std::string& nickname);
  std::string_view BuildWhole(const CArchiveReader::Row& row, CArchiveReader::Box box, InternetAddress* other);
  std::string_view BuildFromLines(const CArchiveReader::Row& row, CArchiveReader::Box box, const CachedUser& other);
  bool LinesMatchWhole();
  std::string WrittenHeader(const char* name);
  GCharPtr DateValue(const std::string& storedDate) const;
  void SetDate(const std::string& storedDate);
  void SetAddresses(InternetAddress* from, InternetAddress* to);
  void SetBodyEncoding(bool quotedPrintable);

  GTimeZone* m_japanTime;
  GObjectPtr<GMimeMessage> m_message;
  GObjectPtr<GMimeTextPart> m_part;
  GByteArray* m_content;  // the body's bytes, read by m_part through m_contentStream
  GObjectPtr<GMimeStream> m_contentStream;
  GObjectPtr<GMimeDataWrapper> m_wrapper;
  GByteArray* m_output;  // the serialized message
  GObjectPtr<GMimeStream> m_outputStream;
  GObjectPtr<InternetAddress> m_owner;
  // Users seen so far: making a mailbox object and its header lines is
  // costly. Bounded by the number of users in the archive.
  std::unordered_map<int, CachedUser> m_users;
  bool m_hasDate = false;
  std::string m_body;

  // For messages put together from lines: headers to hand GMime's formatters
  // (they read the header's name and options only).
  GObjectPtr<GMimeHeaderList> m_formatHeaders;
  GMimeHeader* m_dateHeader;
  GMimeHeader* m_subjectHeader;
  GMimeHeader* m_idHeader;
  std::string m_ownerFromLine;
  std::string m_ownerToLine;
  std::string m_contentHeaders;  // "MIME-Version: …" up to the blank line, 8bit
  std::string m_subject;
  std::string m_messageId;
  std::string m_text;
  bool m_linesMatch = false;
};
