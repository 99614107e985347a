#include "store/InflateStream.h"

#include <stdexcept>

namespace {

constexpr int kGzipOnly = 15 + 16;  // gzip members, never raw deflate or a zlib wrapper

}  // namespace

InflateStream::InflateStream() {
  if (inflateInit2(&m_stream, kGzipOnly) != Z_OK) throw std::runtime_error("zlib cannot start reading gzip");
}

InflateStream::~InflateStream() { inflateEnd(&m_stream); }

void InflateStream::Reset() { inflateReset(&m_stream); }
