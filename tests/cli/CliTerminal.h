#pragma once
// Runs the real pavoke-cli on a pseudo-terminal of its own, for the tests
// of what it does on a terminal: its prompts, echo, the live progress line.
// PAVOKE_EMAIL and PAVOKE_PASSWORD are removed from the child's environment.
//
//   CliTerminal terminal({"retrieve", "--settings", settings});
//   ASSERT_GE(terminal.child(), 0);
//   ASSERT_TRUE(terminal.ReadUntil("E-mail: ")) << terminal.seen();
//   terminal.Type("me@example.com\n");
#include <sys/types.h>

#include <string>
#include <vector>

class CliTerminal {
 public:
  // Starts PAVOKE_CLI_PROGRAM with `arguments`; `columns` 0 leaves the
  // terminal's size unset. child() is negative when no terminal could be had.
  explicit CliTerminal(const std::vector<std::string>& arguments, unsigned short columns = 0);
  ~CliTerminal();  // closes the master side
  CliTerminal(const CliTerminal&) = delete;
  CliTerminal& operator=(const CliTerminal&) = delete;

  pid_t child() const { return m_child; }
  int master() const { return m_master; }

  // Reads until `text` has appeared in seen() (false when the child closed
  // the terminal first, or after 20 s).
  bool ReadUntil(const std::string& text);
  const std::string& seen() const { return m_seen; }
  // Waits until the program has turned echo on (or off), so that what is
  // typed next is not flushed away by the change.
  bool AwaitEcho(bool on) const;
  bool Type(const std::string& text) const;
  // Waits for the child to end; its wait status.
  int Wait();

 private:
  int m_master = -1;
  pid_t m_child = -1;
  std::string m_seen;
};
