#pragma once
// A zlib stream that reads gzip members; ended when it goes away.
#include <zlib.h>

class InflateStream {
 public:
  // Throws std::runtime_error when zlib cannot set the stream up.
  InflateStream();
  ~InflateStream();
  InflateStream(const InflateStream&) = delete;
  InflateStream& operator=(const InflateStream&) = delete;

  z_stream& get() { return m_stream; }
  const z_stream& get() const { return m_stream; }
  // Ready for the next member, keeping the input not consumed yet.
  void Reset();

 private:
  z_stream m_stream{};
};
