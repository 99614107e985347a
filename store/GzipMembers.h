#pragma once
// Reads a file of gzip members one after the other, as one stream of bytes,
// and tells where each member starts and how the input ended. The file
// descriptor stays the caller's; reading never moves its offset.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "store/InflateStream.h"

class GzipMembers {
 public:
  enum class State {
    Reading,    // more may come
    End,        // the input ended after a whole member (or was empty)
    Truncated,  // the input ended inside a member
    Damaged,    // not gzip, a data error or a wrong check value
    ReadFailed, // the file could not be read (see error())
  };

  // Reads `fd` from byte `start`, which must be where a member begins.
  GzipMembers(int fd, std::uint64_t start);

  // Up to `size` inflated bytes into `out`, all from one member; 0 once the
  // input is over (state() tells how).
  std::size_t Read(char* out, std::size_t size);

  State state() const { return m_state; }
  // Where the member of the last bytes read (or the truncated or damaged
  // one) starts in the file.
  std::uint64_t memberStart() const { return m_memberStart; }
  // zlib's word on a damaged member, or the errno of a failed read.
  const std::string& problem() const { return m_problem; }
  int error() const { return m_error; }

 private:
  bool Refill();
  std::uint64_t Consumed() const;

  int m_fd;
  InflateStream m_inflate;
  std::vector<unsigned char> m_input;
  std::uint64_t m_inputEnd;  // the file offset after the bytes read into m_input
  std::uint64_t m_memberStart;
  bool m_inMember = false;
  State m_state = State::Reading;
  std::string m_problem;
  int m_error = 0;
};
