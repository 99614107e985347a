#include "cli/CMimeMessageBuilder.h"

#include <algorithm>
#include <optional>

#include "cli/CStoredDate.h"
#include "cli/LineBreaks.h"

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

// Header texts from web pages may hold line breaks or other control
// characters; in a header they would end it early, so they become spaces.
std::string OneLine(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  return out;
}

GObjectPtr<InternetAddress> MakeMailbox(const std::string& name, const std::string& address) {
  return GObjectPtr<InternetAddress>(internet_address_mailbox_new(name.empty() ? nullptr : name.c_str(),
                                                                  address.c_str()));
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
      m_owner(MakeMailbox("", kOwnerAddress)) {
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

InternetAddress* CMimeMessageBuilder::UserMailbox(int userId, const std::string& nickname) {
  CachedUser& user = m_users[userId];
  if (!user.address || user.nickname != nickname) {
    user.nickname = nickname;
    user.address = MakeMailbox(OneLine(nickname), UserAddress(userId));
  }
  return user.address.get();
}

void CMimeMessageBuilder::SetAddresses(InternetAddress* from, InternetAddress* to) {
  InternetAddressList* fromList = g_mime_message_get_from(m_message.get());
  InternetAddressList* toList = g_mime_message_get_to(m_message.get());
  internet_address_list_clear(fromList);
  internet_address_list_add(fromList, from);
  internet_address_list_clear(toList);
  internet_address_list_add(toList, to);
}

void CMimeMessageBuilder::SetDate(const std::string& storedDate) {
  GMimeObject* object = GMIME_OBJECT(m_message.get());
  const std::optional<CStoredDate> date = CStoredDate::Parse(storedDate);
  if (!date) {
    if (m_hasDate) g_mime_object_remove_header(object, "Date");
    m_hasDate = false;
    return;
  }
  GDateTime* dateTime = g_date_time_new(m_japanTime, date->year(), date->month(), date->day(), date->hour(),
                                        date->minute(), 0);
  const GCharPtr text(g_mime_utils_header_format_date(dateTime));
  g_date_time_unref(dateTime);
  if (m_hasDate) {
    g_mime_object_set_header(object, "Date", text.get(), nullptr);
  } else {
    g_mime_object_prepend_header(object, "Date", text.get(), nullptr);
  }
  m_hasDate = true;
}

void CMimeMessageBuilder::SetBody(std::string_view body) {
  m_body = NormalizeLineBreaks(body);
  g_byte_array_set_size(m_content, 0);
  g_byte_array_append(m_content, reinterpret_cast<const guint8*>(m_body.data()),
                      static_cast<guint>(m_body.size()));
  g_mime_stream_set_bounds(m_contentStream.get(), 0, -1);
  g_mime_stream_reset(m_contentStream.get());
  g_mime_part_set_content_encoding(GMIME_PART(m_part.get()), LongestLine(m_body) <= kMaxLineOctets
                                                                 ? GMIME_CONTENT_ENCODING_8BIT
                                                                 : GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE);
}

std::string_view CMimeMessageBuilder::Build(const CArchiveReader::Row& row, CArchiveReader::Box box) {
  SetDate(row.dateTime);
  InternetAddress* other = UserMailbox(row.userId, row.nickname);
  if (box == CArchiveReader::Box::Inbox) {
    SetAddresses(other, m_owner.get());
  } else {
    SetAddresses(m_owner.get(), other);
  }
  g_mime_message_set_subject(m_message.get(), OneLine(row.title).c_str(), "utf-8");
  std::string id;
  MessageIdToString(row.id, id);
  g_mime_message_set_message_id(m_message.get(), (id + "@" + kMessageIdDomain).c_str());
  SetBody(row.body);

  g_byte_array_set_size(m_output, 0);
  g_mime_stream_set_bounds(m_outputStream.get(), 0, -1);
  g_mime_stream_reset(m_outputStream.get());
  g_mime_object_write_to_stream(GMIME_OBJECT(m_message.get()), nullptr, m_outputStream.get());
  return {reinterpret_cast<const char*>(m_output->data), m_output->len};
}
