/*
 * Reads concatenated gzip members through one inflate stream. Refill preads 64 KiB at m_inputEnd,
 * Read inflates from that buffer, and at each member's end the stream is reset for the next one.
 * The state leaves Reading once, for End, Truncated, Damaged or ReadFailed. After that, Read
 * always returns 0.
 */
#include "store/GzipMembers.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace {

constexpr std::size_t kInputSize = 64 * 1024;

}  // namespace

GzipMembers::GzipMembers(int fd, std::uint64_t start)
    : m_fd(fd), m_input(kInputSize), m_inputEnd(start), m_memberStart(start) {}

std::size_t GzipMembers::Read(char* out, std::size_t size) {
  if (size == 0) return 0;
  z_stream& stream = m_inflate.get();
  while (m_state == State::Reading) {
    if (stream.avail_in == 0 && !Refill()) {
      // Running out at a member boundary is a clean End, and inside a member it is Truncated. The
      // check keeps a ReadFailed that Refill set.
      if (m_state == State::Reading) m_state = m_inMember ? State::Truncated : State::End;
      break;
    }
    if (!m_inMember) {
      m_memberStart = Consumed();
      m_inMember = true;
    }
    stream.next_out = reinterpret_cast<Bytef*>(out);
    stream.avail_out = static_cast<uInt>(std::min<std::size_t>(size, UINT_MAX));
    const uInt room = stream.avail_out;
    const int result = inflate(&stream, Z_NO_FLUSH);
    const std::size_t produced = room - stream.avail_out;
    if (result == Z_STREAM_END) {
      // The next member, if any, starts at the next byte.
      m_inflate.Reset();
      m_inMember = false;
    } else if (result != Z_OK && !(result == Z_BUF_ERROR && stream.avail_in == 0)) {
      m_problem = stream.msg != nullptr ? stream.msg : "zlib error " + std::to_string(result);
      m_state = State::Damaged;
      break;
    }
    // Each return holds one inflate call's output, so it never spans two members. With no output,
    // the loop goes on.
    if (produced > 0) return produced;
  }
  return 0;
}

bool GzipMembers::Refill() {
  z_stream& stream = m_inflate.get();
  ssize_t n = 0;
  do {
    n = ::pread(m_fd, m_input.data(), m_input.size(), static_cast<off_t>(m_inputEnd));
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    m_error = errno;
    m_state = State::ReadFailed;
  }
  // End of file (n == 0) leaves the state alone and lets Read decide.
  if (n <= 0) return false;
  m_inputEnd += static_cast<std::uint64_t>(n);
  stream.next_in = m_input.data();
  stream.avail_in = static_cast<uInt>(n);
  return true;
}

// For example, m_inputEnd 1000 with 200 bytes still unread gives 800.
std::uint64_t GzipMembers::Consumed() const { return m_inputEnd - m_inflate.get().avail_in; }
