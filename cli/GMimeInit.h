#pragma once
// GMime's library set-up. GMime is initialised once per process, by the
// first Ensure(), and shut down when the process exits (g_mime_shutdown
// frees its tables; initialising it again afterwards is not supported).
class GMimeInit {
 public:
  static void Ensure();

 private:
  GMimeInit();
  ~GMimeInit();
};
