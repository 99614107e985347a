#include "store/CPageFileReader.h"

#include <fcntl.h>

#include <cerrno>
#include <system_error>

#include "platform/TextConvert.h"
#include "store/WholeGzipMembers.h"
#include "store/PageFileError.h"

namespace {

constexpr std::size_t kChunk = 64 * 1024;
// A header line longer than this is no WARC header: the file is damaged.
constexpr std::size_t kMaxLine = 64 * 1024;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

int OpenForReading(const std::string& name) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    throw PageFileError("cannot open the page file " + name + ": " + std::generic_category().message(errno));
  }
  return fd;
}

}  // namespace

CPageFileReader::CPageFileReader(const std::wstring& path)
    : m_name(platform::WideToNarrow(path)),
      m_file(OpenForReading(m_name)),
      m_members(std::make_unique<WholeGzipMembers>(m_file.get(), 0)) {}

CPageFileReader::~CPageFileReader() = default;

bool CPageFileReader::Next(WarcRecord& record) {
  m_buffer.erase(0, m_pos);
  m_pos = 0;
  record = WarcRecord{};
  if (!Have(1)) {
    if (m_members->state() == GzipMembers::State::End) return false;
    ThrowInputProblem();
  }
  // Bytes left over from the last read come from its member, and a fresh
  // read has just set it: either way it is this record's.
  m_recordMember = m_chunkMember;
  if (!Line().starts_with("WARC/")) ThrowDamaged("a record does not start with a WARC version line");
  ReadFields(record);
  const std::uint64_t length = BlockLength(record);
  if (length > m_buffer.max_size() - 4 || !Have(static_cast<std::size_t>(length) + 4)) {
    if (m_members->state() == GzipMembers::State::End) ThrowDamaged("the record ends before its Content-Length");
    ThrowInputProblem();
  }
  record.block.assign(m_buffer, m_pos, static_cast<std::size_t>(length));
  m_pos += static_cast<std::size_t>(length);
  if (std::string_view(m_buffer).substr(m_pos, 4) != "\r\n\r\n") ThrowDamaged("a record does not end in CR LF CR LF");
  m_pos += 4;
  // One byte more makes zlib check the end of this record's member (its CRC
  // and length) before the record is handed out.
  if (!Have(1) && m_members->memberStart() == m_recordMember &&
      m_members->state() != GzipMembers::State::End) {
    ThrowInputProblem();
  }
  return true;
}

// Whether `count` bytes from m_pos are in the buffer, reading more as needed.
bool CPageFileReader::Have(std::size_t count) {
  while (m_buffer.size() - m_pos < count) {
    // Inflated into a scratch buffer and appended: growing m_buffer by a
    // whole chunk for every read would zero-fill it each time.
    if (!m_chunk) m_chunk = std::make_unique_for_overwrite<char[]>(kChunk);
    const std::size_t got = m_members->Read(m_chunk.get(), kChunk);
    if (got == 0) return false;
    m_buffer.append(m_chunk.get(), got);
    m_chunkMember = m_members->memberStart();
  }
  return true;
}

// The next line of the record's header, without its CR LF.
std::string_view CPageFileReader::Line() {
  std::size_t searched = m_pos;
  for (;;) {
    const std::size_t end = m_buffer.find("\r\n", searched);
    if (end != std::string::npos) {
      const std::string_view line = std::string_view(m_buffer).substr(m_pos, end - m_pos);
      m_pos = end + 2;
      return line;
    }
    if (m_buffer.size() - m_pos > kMaxLine) ThrowDamaged("a header line is too long");
    searched = m_buffer.empty() ? m_pos : m_buffer.size() - 1;
    if (!Have(m_buffer.size() - m_pos + 1)) {
      if (m_members->state() == GzipMembers::State::End) ThrowDamaged("the record's header ends early");
      ThrowInputProblem();
    }
  }
}

void CPageFileReader::ReadFields(WarcRecord& record) {
  for (std::string_view line = Line(); !line.empty(); line = Line()) {
    if (IsBlank(line.front()) && !record.headers.empty()) {
      // A folded line goes on with the field before it.
      record.headers.back().second.append(" ").append(Trimmed(line));
      continue;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) ThrowDamaged("a WARC header line has no field name");
    record.headers.emplace_back(Trimmed(line.substr(0, colon)), Trimmed(line.substr(colon + 1)));
  }
}

std::uint64_t CPageFileReader::BlockLength(const WarcRecord& record) {
  const std::string* text = record.Header("Content-Length");
  if (text == nullptr || text->empty()) ThrowDamaged("a record has no Content-Length");
  std::uint64_t length = 0;
  for (const char c : *text) {
    if (c < '0' || c > '9' || length > (UINT64_MAX - 9) / 10) ThrowDamaged("a record has a bad Content-Length");
    length = length * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return length;
}

void CPageFileReader::ThrowDamaged(const std::string& why) const {
  throw PageFileError("the page file " + m_name + " is damaged at byte " + std::to_string(m_recordMember) + ": " +
                      why);
}

void CPageFileReader::ThrowInputProblem() const {
  const std::string at = std::to_string(m_members->memberStart());
  switch (m_members->state()) {
    case GzipMembers::State::Truncated:
      throw PageFileError("the page file " + m_name + " is truncated: it ends inside the record at byte " + at);
    case GzipMembers::State::Damaged:
      throw PageFileError("the page file " + m_name + " is damaged at byte " + at + " (" + m_members->problem() +
                          ")");
    case GzipMembers::State::ReadFailed:
      throw PageFileError("cannot read the page file " + m_name + ": " +
                          std::generic_category().message(m_members->error()));
    case GzipMembers::State::End:
    case GzipMembers::State::Reading:
      break;
  }
  throw PageFileError("the page file " + m_name + " ends inside the record at byte " + std::to_string(m_recordMember));
}
