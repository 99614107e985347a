#pragma once
// The answer of a keyed lookup in the archive.
#include <cstdint>

enum class Presence : std::uint8_t {
  Present,
  Absent,
  Failed,  // the lookup did not run: locked past the wait, read-only, damaged
};
