#include "store/WholeGzipMembers.h"

#include <libdeflate.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace {

constexpr std::size_t kInputWindow = 4 * 1024 * 1024;
constexpr std::size_t kFirstOutput = 1024 * 1024;

}  // namespace

WholeGzipMembers::WholeGzipMembers(int fd, std::uint64_t start)
    : m_fd(fd), m_decompressor(libdeflate_alloc_decompressor()), m_inputStart(start), m_next(start),
      m_memberStart(start) {
  if (m_decompressor == nullptr) throw std::bad_alloc();
}

WholeGzipMembers::~WholeGzipMembers() { libdeflate_free_decompressor(m_decompressor); }

WholeGzipMembers::State WholeGzipMembers::state() const { return m_fallback ? m_fallback->state() : m_state; }

std::uint64_t WholeGzipMembers::memberStart() const {
  return m_fallback ? m_fallback->memberStart() : m_memberStart;
}

const std::string& WholeGzipMembers::problem() const { return m_fallback ? m_fallback->problem() : m_problem; }

int WholeGzipMembers::error() const { return m_fallback ? m_fallback->error() : m_error; }

std::size_t WholeGzipMembers::Read(char* out, std::size_t size) {
  if (m_fallback) return m_fallback->Read(out, size);
  if (size == 0) return 0;
  while (m_outputPos == m_outputSize) {
    if (m_state != State::Reading || !DecodeNextMember()) {
      return m_fallback ? m_fallback->Read(out, size) : 0;
    }
  }
  const std::size_t taken = std::min(size, m_outputSize - m_outputPos);
  std::memcpy(out, m_output.data() + m_outputPos, taken);
  m_outputPos += taken;
  return taken;
}

// Makes m_input hold, from `offset`, at least `atLeast` bytes of the file
// or everything up to its end; the bytes before `offset` are let go (moving
// what is left to the front only when more must be read). False when the
// file cannot be read.
bool WholeGzipMembers::LoadFrom(std::uint64_t offset, std::size_t atLeast) {
  const std::size_t skip = static_cast<std::size_t>(std::min<std::uint64_t>(offset - m_inputStart, m_input.size()));
  if (m_inputAtEnd || m_input.size() - skip >= atLeast) {
    m_inputSkip = skip;
    return true;
  }
  m_input.erase(m_input.begin(), m_input.begin() + static_cast<std::ptrdiff_t>(skip));
  m_inputStart = offset;
  m_inputSkip = 0;
  while (!m_inputAtEnd && m_input.size() < atLeast) {
    const std::size_t old = m_input.size();
    m_input.resize(std::max(atLeast, old + kInputWindow));
    ssize_t n = 0;
    do {
      n = ::pread(m_fd, m_input.data() + old, m_input.size() - old, static_cast<off_t>(m_inputStart + old));
    } while (n < 0 && errno == EINTR);
    m_input.resize(old + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    if (n < 0) {
      m_error = errno;
      return false;
    }
    if (n == 0) m_inputAtEnd = true;
  }
  return true;
}

bool WholeGzipMembers::DecodeNextMember() {
  std::size_t want = kInputWindow / 2;
  if (m_output.empty()) m_output.resize(kFirstOutput);
  for (;;) {
    if (!LoadFrom(m_next, want)) {
      m_state = State::ReadFailed;
      return false;
    }
    const char* in = m_input.data() + m_inputSkip;
    const std::size_t available = m_input.size() - m_inputSkip;
    if (available == 0) {
      m_state = State::End;
      return false;
    }
    std::size_t used = 0;
    std::size_t produced = 0;
    const libdeflate_result result = libdeflate_gzip_decompress_ex(m_decompressor, in, available, m_output.data(),
                                                                   m_output.size(), &used, &produced);
    if (result == LIBDEFLATE_SUCCESS) {
      m_memberStart = m_next;
      m_next += used;
      m_outputSize = produced;
      m_outputPos = 0;
      return true;
    }
    if (result == LIBDEFLATE_INSUFFICIENT_SPACE && m_output.size() < kMaxMember) {
      m_output.resize(m_output.size() * 2);
      continue;
    }
    if (result == LIBDEFLATE_BAD_DATA && !m_inputAtEnd && available < kMaxMember) {
      want = available * 2;  // the member may go on past what is loaded
      continue;
    }
    // Cut short, damaged or too large: zlib reads on from here and tells
    // which, with the offsets GzipMembers gives.
    m_fallback = std::make_unique<GzipMembers>(m_fd, m_next);
    return false;
  }
}
