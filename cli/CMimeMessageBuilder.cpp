#include "cli/CMimeMessageBuilder.h"

#include <algorithm>
#include <optional>

#include "cli/CStoredDate.h"
#include "ids/MessageId.h"
#include "store/DisplayText.h"

namespace {

// RFC 5322's limit for a line, without its line break.
constexpr std::size_t kMaxLineOctets = 998;

std::size_t LongestLine(std::string_view text) {
  std::size_t longest = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    longest = std::max(longest, end - start);
    start = end + 1;
  }
  return longest;
}

// A stored title or nickname as shown, for a header. Texts from web pages
// may hold line breaks or other control characters (also as references); in
// a header they would end it early, so they become spaces.
void AssignOneLine(std::string& out, const std::string& stored) {
  AssignDisplayLabel(out, stored);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
}

std::string OneLine(const std::string& stored) {
  std::string out;
  AssignOneLine(out, stored);
  return out;
}

// GMime trims a header value before it formats it; after AssignOneLine the
// only white space left is the space.
void TrimSpaces(std::string& text) {
  text.erase(0, std::min(text.find_first_not_of(' '), text.size()));
  text.erase(text.find_last_not_of(' ') + 1);
}

GObjectPtr<InternetAddress> MakeMailbox(const std::string& name, const std::string& address) {
  return GObjectPtr<InternetAddress>(internet_address_mailbox_new(name.empty() ? nullptr : name.c_str(),
                                                                  address.c_str()));
}

// Appends "Name:" and a raw value from a GMime formatter (which it frees),
// as GMime's header writer does.
void AppendHeader(std::string& out, const char* name, char* rawValue) {
  const GCharPtr owned(rawValue);
  out += name;
  out += ':';
  out += owned.get();
}

// "<32 hex digits>@mixi.jp" into `out`.
void AppendMessageIdValue(std::string& out, const MessageId& id) {
  std::string hex;
  MessageIdToString(id, hex);
  out += hex;
  out += '@';
  out += CMimeMessageBuilder::kMessageIdDomain;
}

// A made-up message for the builder's check of itself.
struct Sample {
  CArchiveReader::Box box;
  int userId;
  const char* nickname;
  const char* title;
  const char* dateTime;
  const char* body;
};

CArchiveReader::Row RowOf(const Sample& sample) {
  CArchiveReader::Row row;
  row.userId = sample.userId;
  row.nickname = std::string(sample.nickname);
  row.title = std::string(sample.title);
  row.dateTime = std::string(sample.dateTime);
  row.body = std::string(sample.body);
  return row;
}

}  // namespace

std::string CMimeMessageBuilder::UserAddress(int userId) {
  return std::to_string(userId) + "@" + kUserDomain;
}

CMimeMessageBuilder::CMimeMessageBuilder()
    : m_japanTime(g_time_zone_new_offset(CStoredDate::kUtcOffsetSeconds)),
      m_message(g_mime_message_new(FALSE)),
      m_part(g_mime_text_part_new_with_subtype("plain")),
      m_content(g_byte_array_new()),
      m_contentStream(g_mime_stream_mem_new_with_byte_array(m_content)),
      m_wrapper(g_mime_data_wrapper_new_with_stream(m_contentStream.get(), GMIME_CONTENT_ENCODING_DEFAULT)),
      m_output(g_byte_array_new()),
      m_outputStream(g_mime_stream_mem_new_with_byte_array(m_output)),
      m_owner(MakeMailbox("", kOwnerAddress)),
      m_formatHeaders(g_mime_header_list_new(g_mime_parser_options_get_default())) {
  // The streams only borrow the arrays, which this object frees.
  g_mime_stream_mem_set_owner(GMIME_STREAM_MEM(m_contentStream.get()), FALSE);
  g_mime_stream_mem_set_owner(GMIME_STREAM_MEM(m_outputStream.get()), FALSE);
  g_mime_text_part_set_charset(m_part.get(), "utf-8");
  g_mime_part_set_content(GMIME_PART(m_part.get()), m_wrapper.get());
  // The headers are made once, in their output order; later messages only
  // change their values (Date, when absent, is put back in front).
  g_mime_object_set_header(GMIME_OBJECT(m_message.get()), "Date", "", nullptr);
  m_hasDate = true;
  SetAddresses(m_owner.get(), m_owner.get());
  g_mime_message_set_subject(m_message.get(), "", "utf-8");
  g_mime_message_set_message_id(m_message.get(), "x@x");
  g_mime_message_set_mime_part(m_message.get(), GMIME_OBJECT(m_part.get()));

  m_ownerFromLine = WrittenHeader("From");
  m_ownerToLine = WrittenHeader("To");
  for (const char* name : {"Date", "Subject", "Message-Id"}) {
    g_mime_header_list_append(m_formatHeaders.get(), name, "", nullptr);
  }
  m_dateHeader = g_mime_header_list_get_header(m_formatHeaders.get(), "Date");
  m_subjectHeader = g_mime_header_list_get_header(m_formatHeaders.get(), "Subject");
  m_idHeader = g_mime_header_list_get_header(m_formatHeaders.get(), "Message-Id");
  m_linesMatch = LinesMatchWhole();
}

CMimeMessageBuilder::~CMimeMessageBuilder() {
  // The objects that read the arrays go first.
  m_outputStream.reset();
  m_wrapper.reset();
  m_contentStream.reset();
  g_byte_array_unref(m_output);
  g_byte_array_unref(m_content);
  g_time_zone_unref(m_japanTime);
}

// One header of m_message as GMime's message writer writes it.
std::string CMimeMessageBuilder::WrittenHeader(const char* name) {
  const GObjectPtr<GMimeStream> stream(g_mime_stream_mem_new());
  GMimeHeader* header = g_mime_header_list_get_header(g_mime_object_get_header_list(GMIME_OBJECT(m_message.get())), name);
  g_mime_header_write_to_stream(header, nullptr, stream.get());
  const GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream.get()));
  return std::string(reinterpret_cast<const char*>(bytes->data), bytes->len);
}

CMimeMessageBuilder::CachedUser& CMimeMessageBuilder::User(int userId, const std::string& nickname) {
  CachedUser& user = m_users[userId];
  if (!user.address || user.nickname != nickname) {
    user.nickname = nickname;
    user.address = MakeMailbox(OneLine(nickname), UserAddress(userId));
    SetAddresses(user.address.get(), user.address.get());
    user.fromLine = WrittenHeader("From");
    user.toLine = WrittenHeader("To");
  }
  return user;
}

void CMimeMessageBuilder::SetAddresses(InternetAddress* from, InternetAddress* to) {
  InternetAddressList* fromList = g_mime_message_get_from(m_message.get());
  InternetAddressList* toList = g_mime_message_get_to(m_message.get());
  internet_address_list_clear(fromList);
  internet_address_list_add(fromList, from);
  internet_address_list_clear(toList);
  internet_address_list_add(toList, to);
}

// The Date header's value, or null when the stored text holds no date mail
// can carry. A date GLib cannot hold would come back null, and GMime's
// formatter warns on stderr when handed one: it is checked here.
GCharPtr CMimeMessageBuilder::DateValue(const std::string& storedDate) const {
  const std::optional<CStoredDate> date = CStoredDate::Parse(storedDate);
  if (!date) return nullptr;
  GDateTime* dateTime = g_date_time_new(m_japanTime, date->year(), date->month(), date->day(), date->hour(),
                                        date->minute(), 0);
  if (dateTime == nullptr) return nullptr;
  GCharPtr text(g_mime_utils_header_format_date(dateTime));
  g_date_time_unref(dateTime);
  return text;
}

void CMimeMessageBuilder::SetDate(const std::string& storedDate) {
  GMimeObject* object = GMIME_OBJECT(m_message.get());
  const GCharPtr text = DateValue(storedDate);
  if (!text) {
    if (m_hasDate) g_mime_object_remove_header(object, "Date");
    m_hasDate = false;
    return;
  }
  if (m_hasDate) {
    g_mime_object_set_header(object, "Date", text.get(), nullptr);
  } else {
    g_mime_object_prepend_header(object, "Date", text.get(), nullptr);
  }
  m_hasDate = true;
}

void CMimeMessageBuilder::SetBodyEncoding(bool quotedPrintable) {
  g_mime_part_set_content_encoding(GMIME_PART(m_part.get()), quotedPrintable ? GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE
                                                                             : GMIME_CONTENT_ENCODING_8BIT);
}

std::string_view CMimeMessageBuilder::Build(const CArchiveReader::Row& row, CArchiveReader::Box box) {
  const CachedUser& other = User(row.userId, row.nickname);
  AssignDisplayBody(m_body, row.body);
  if (m_linesMatch && LongestLine(m_body) <= kMaxLineOctets) return BuildFromLines(row, box, other);
  return BuildWhole(row, box, other.address.get());
}

// The whole message set up in m_message and written by GMime.
std::string_view CMimeMessageBuilder::BuildWhole(const CArchiveReader::Row& row, CArchiveReader::Box box,
                                                 InternetAddress* other) {
  SetDate(row.dateTime);
  if (box == CArchiveReader::Box::Inbox) {
    SetAddresses(other, m_owner.get());
  } else {
    SetAddresses(m_owner.get(), other);
  }
  AssignOneLine(m_subject, row.title);
  g_mime_message_set_subject(m_message.get(), m_subject.c_str(), "utf-8");
  m_messageId.clear();
  AppendMessageIdValue(m_messageId, row.id);
  g_mime_message_set_message_id(m_message.get(), m_messageId.c_str());

  g_byte_array_set_size(m_content, 0);
  g_byte_array_append(m_content, reinterpret_cast<const guint8*>(m_body.data()), static_cast<guint>(m_body.size()));
  g_mime_stream_set_bounds(m_contentStream.get(), 0, -1);
  g_mime_stream_reset(m_contentStream.get());
  SetBodyEncoding(LongestLine(m_body) > kMaxLineOctets);

  g_byte_array_set_size(m_output, 0);
  g_mime_stream_set_bounds(m_outputStream.get(), 0, -1);
  g_mime_stream_reset(m_outputStream.get());
  g_mime_object_write_to_stream(GMIME_OBJECT(m_message.get()), nullptr, m_outputStream.get());
  return {reinterpret_cast<const char*>(m_output->data), m_output->len};
}

// The same bytes put together from header lines, for an 8bit body (which
// GMime writes as it is).
std::string_view CMimeMessageBuilder::BuildFromLines(const CArchiveReader::Row& row, CArchiveReader::Box box,
                                                     const CachedUser& other) {
  m_text.clear();
  if (const GCharPtr text = DateValue(row.dateTime)) {
    AppendHeader(m_text, "Date", g_mime_header_format_default(m_dateHeader, nullptr, text.get(), nullptr));
  }
  if (box == CArchiveReader::Box::Inbox) {
    m_text += other.fromLine;
    m_text += m_ownerToLine;
  } else {
    m_text += m_ownerFromLine;
    m_text += other.toLine;
  }
  AssignOneLine(m_subject, row.title);
  TrimSpaces(m_subject);
  AppendHeader(m_text, "Subject", g_mime_header_format_default(m_subjectHeader, nullptr, m_subject.c_str(), "utf-8"));
  m_messageId.assign(1, '<');
  AppendMessageIdValue(m_messageId, row.id);
  m_messageId += '>';
  AppendHeader(m_text, "Message-Id", g_mime_header_format_message_id(m_idHeader, nullptr, m_messageId.c_str(), nullptr));
  m_text += m_contentHeaders;
  m_text += m_body;
  // GMime ends a body that has text with a line break.
  if (!m_body.empty() && m_body.back() != '\n') m_text += '\n';
  return m_text;
}

// Learns the content headers (MIME-Version to the blank line) from a message
// GMime writes whole, then checks that both ways agree on a few messages
// that cover what the formatters do: encoded words, folding, trimming, no
// date, both boxes, empty texts.
bool CMimeMessageBuilder::LinesMatchWhole() {
  const CArchiveReader::Row first = RowOf({CArchiveReader::Box::Inbox, 1, "n", "t", "", "x"});
  const CachedUser& user = User(first.userId, first.nickname);
  AssignDisplayBody(m_body, first.body);
  const std::string whole(BuildWhole(first, CArchiveReader::Box::Inbox, user.address.get()));
  m_contentHeaders.clear();
  std::string lines(BuildFromLines(first, CArchiveReader::Box::Inbox, user));
  lines.resize(lines.size() - 2);  // the body, "x\n"
  if (!whole.starts_with(lines) || !whole.ends_with("\n\nx\n")) return false;
  m_contentHeaders = whole.substr(lines.size(), whole.size() - lines.size() - 2);

  const Sample samples[] = {
      {CArchiveReader::Box::Inbox, 2, "山田 太郎😀", "  Re: 件名 😀 with a title long enough that GMime folds it in two  ",
       "2006/01/02 03:04", "line\r\nFrom here\n\n末尾\n"},
      {CArchiveReader::Box::Outbox, 3, "", "", "", ""},
      {CArchiveReader::Box::Inbox, 3, "", "   ", "2000/02/29 00:01", "\n"},
      {CArchiveReader::Box::Outbox, 4, "bob \"b\" <x> &amp;", "tab\there &#x3042;&#13;", "2010/12/31 23:59",
       "a  \n.\n"},
  };
  for (const Sample& s : samples) {
    const CArchiveReader::Row row = RowOf(s);
    const CachedUser& other = User(row.userId, row.nickname);
    AssignDisplayBody(m_body, row.body);
    const std::string expected(BuildWhole(row, s.box, other.address.get()));
    if (BuildFromLines(row, s.box, other) != expected) return false;
  }
  return true;
}
