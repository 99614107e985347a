/*
 * Compresses one buffer into a single gzip member. The constructor sets zlib up with a gzip
 * wrapper, Member drives deflate in a loop that grows its output string, and the destructor frees
 * zlib's state.
 */
#include "store/DeflateStream.h"

#include <algorithm>
#include <climits>
#include <stdexcept>

namespace {

// Adding 16 to the window bits makes zlib write a gzip header and trailer instead of a zlib
// wrapper.
constexpr int kGzipWindowBits = 15 + 16;  // a gzip header and trailer around the deflate data
constexpr int kMemoryLevel = 8;           // zlib's default

}  // namespace

DeflateStream::DeflateStream() {
  if (deflateInit2(&m_stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, kMemoryLevel,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("zlib cannot start a gzip stream");
  }
}

DeflateStream::~DeflateStream() { deflateEnd(&m_stream); }

std::string DeflateStream::Member(std::string_view bytes) {
  std::string member;
  // deflateBound usually leaves enough room for one pass; the loop below doubles the room when it
  // does not.
  member.resize(deflateBound(&m_stream, static_cast<uLong>(bytes.size())));
  m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  std::size_t produced = 0;
  int result = Z_OK;
  // zlib counts in uInt: feed and take at most that much per call.
  while (result != Z_STREAM_END) {
    // When the output is full, the room doubles, for example from 1000 bytes to 2000.
    if (produced == member.size()) member.resize(member.size() * 2);
    const std::size_t leftIn = bytes.size() - (reinterpret_cast<const char*>(m_stream.next_in) - bytes.data());
    m_stream.avail_in = static_cast<uInt>(std::min<std::size_t>(leftIn, UINT_MAX));
    m_stream.next_out = reinterpret_cast<Bytef*>(member.data() + produced);
    m_stream.avail_out = static_cast<uInt>(std::min<std::size_t>(member.size() - produced, UINT_MAX));
    const uInt room = m_stream.avail_out;
    // Z_FINISH is passed only once all remaining input fits in this call. Empty input finishes at
    // once and still gets a header and trailer.
    result = deflate(&m_stream, m_stream.avail_in == leftIn ? Z_FINISH : Z_NO_FLUSH);
    // Z_BUF_ERROR only means no progress for lack of room, so the loop grows the string and calls
    // again.
    if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
      throw std::runtime_error("zlib cannot compress a record");
    }
    produced += room - m_stream.avail_out;
  }
  member.resize(produced);
  return member;
}
