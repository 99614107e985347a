#include "tests/support/NobodysFileAccess.h"

#include <sys/fsuid.h>
#include <unistd.h>

#include <stdexcept>

namespace {

constexpr unsigned kNobody = 65534;

}  // namespace

NobodysFileAccess::NobodysFileAccess() {
  if (geteuid() != 0) return;
  setfsgid(kNobody);
  setfsuid(kNobody);
  // setfsuid reports nothing; asking again with an invalid id returns the current one.
  if (setfsuid(static_cast<uid_t>(-1)) != kNobody) throw std::runtime_error("cannot act as nobody on files");
  m_changed = true;
}

NobodysFileAccess::~NobodysFileAccess() { End(); }

void NobodysFileAccess::End() {
  if (!m_changed) return;
  setfsuid(0);
  setfsgid(0);
  m_changed = false;
}
