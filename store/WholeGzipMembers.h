#pragma once
// Reads a file of gzip members one after the other, as GzipMembers does and
// with the same interface, but decodes each member whole with libdeflate,
// which is several times quicker than zlib's streaming inflate (reparse
// inflates every page kept). A member is handed out only once it decoded
// whole, its CRC and length checked.
//
// From the first member that does not decode whole (cut short, damaged, or
// larger than kMaxMember) on, a GzipMembers takes over, so a damaged or
// truncated file is told exactly as GzipMembers tells it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "store/GzipMembers.h"

struct libdeflate_decompressor;

class WholeGzipMembers {
 public:
  using State = GzipMembers::State;

  // Reads `fd` from byte `start`, which must be where a member begins.
  WholeGzipMembers(int fd, std::uint64_t start);
  ~WholeGzipMembers();
  WholeGzipMembers(const WholeGzipMembers&) = delete;
  WholeGzipMembers& operator=(const WholeGzipMembers&) = delete;

  // Up to `size` inflated bytes into `out`, all from one member; 0 once the
  // input is over (state() tells how).
  std::size_t Read(char* out, std::size_t size);
  State state() const;
  std::uint64_t memberStart() const;
  const std::string& problem() const;
  int error() const;

 private:
  static constexpr std::size_t kMaxMember = 64 * 1024 * 1024;

  bool DecodeNextMember();
  bool LoadFrom(std::uint64_t offset, std::size_t atLeast);

  int m_fd;
  libdeflate_decompressor* m_decompressor;
  std::vector<char> m_input;      // file bytes from m_inputStart
  std::uint64_t m_inputStart;    // the file offset of m_input[0]
  std::size_t m_inputSkip = 0;    // where m_next lies in m_input
  bool m_inputAtEnd = false;      // m_input reaches the end of the file
  std::uint64_t m_next;           // where the next member starts
  std::vector<char> m_output;     // the member being handed out
  std::size_t m_outputSize = 0;
  std::size_t m_outputPos = 0;
  std::uint64_t m_memberStart;
  State m_state = State::Reading;
  int m_error = 0;
  std::string m_problem;
  std::unique_ptr<GzipMembers> m_fallback;
};
