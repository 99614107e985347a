#pragma once
// A zlib stream that writes one gzip member; ended when it goes away.
#include <zlib.h>

#include <string>
#include <string_view>

class DeflateStream {
 public:
  // Throws std::runtime_error when zlib cannot set the stream up.
  DeflateStream();
  ~DeflateStream();
  DeflateStream(const DeflateStream&) = delete;
  DeflateStream& operator=(const DeflateStream&) = delete;

  // The whole gzip member holding `bytes`. Call once per stream.
  std::string Member(std::string_view bytes);

 private:
  z_stream m_stream{};
};
