#pragma once
// While alive, the calling thread reaches files as user and group 65534
// ("nobody") when the test runs as root, so that a file's mode bits hold
// against it as they hold against any user (root passes them all). A thread
// started meanwhile keeps that identity for its whole life. Without root it
// changes nothing: the bits hold already.
//
// Only the file-system identity of the one thread changes: the rest of the
// test process keeps running as root.
class NobodysFileAccess {
 public:
  NobodysFileAccess();
  ~NobodysFileAccess();
  NobodysFileAccess(const NobodysFileAccess&) = delete;
  NobodysFileAccess& operator=(const NobodysFileAccess&) = delete;

  // Gives this thread its own access back before the object goes away.
  void End();

 private:
  bool m_changed = false;
};
