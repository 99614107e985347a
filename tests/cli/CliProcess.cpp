/*
 * Starts a program as a child with fork and fexecve, sends its standard error (and its standard
 * output, unless a file is given) into pipes, and later collects both streams and the exit status.
 * The constructor builds every argument and environment string before fork, so the child does no
 * allocation before exec. Wait drains both pipes with poll until each reaches end of file, then
 * reaps the child and sets m_pid to -1, so the destructor kills and reaps only a child that Wait
 * never collected. Run is construction followed by Wait with its default limit.
 */
#include "tests/cli/CliProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace {

// Copies the test's environment without the two credential variables and without any name that an
// entry of extra also sets, then appends extra; e.g. extra {"HOME=/x"} replaces the inherited HOME
// instead of adding a second one.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> result;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    if (name == "PAVOKE_EMAIL" || name == "PAVOKE_PASSWORD") continue;
    bool replaced = false;
    for (const std::string& added : extra) replaced |= added.substr(0, added.find('=')) == name;
    if (!replaced) result.push_back(text);
  }
  result.insert(result.end(), extra.begin(), extra.end());
  return result;
}

// The pointers point into the strings of texts, so texts must outlive them and stay unchanged; the
// trailing nullptr ends the array as exec expects.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

CliProcess::CliProcess(const std::vector<std::string>& arguments, const Options& options) {
  std::vector<std::string> argv{options.program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<std::string> env = ChildEnvironment(options.environment);
  // Both arrays are built before fork and stay alive as locals until fexecve uses them in the
  // child.
  std::vector<char*> argvPointers = Pointers(argv);
  std::vector<char*> envPointers = Pointers(env);

  // Opened here, as the test's own user: a child that drops to nobody may
  // not be allowed to walk the path to the build folder (a clone under
  // /root), yet it may run the program it was handed.
  const int program = open(options.program.c_str(), O_RDONLY | O_CLOEXEC);
  if (program < 0) throw std::runtime_error("cannot open " + options.program);
  // Opened without O_CREAT, so the file must already exist.
  const int outFile =
      options.standardOutput.empty() ? -1 : open(options.standardOutput.c_str(), O_WRONLY | O_CLOEXEC);
  if (!options.standardOutput.empty() && outFile < 0) {
    close(program);
    throw std::runtime_error("cannot open " + options.standardOutput);
  }
  int outPipe[2], errPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) {
    close(program);
    if (outFile >= 0) close(outFile);
    throw std::runtime_error("pipe failed");
  }
  m_pid = fork();
  if (m_pid < 0) {
    close(program);
    if (outFile >= 0) close(outFile);
    throw std::runtime_error("fork failed");
  }
  if (m_pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    setsid();
    // With a file given, the pipe's write end is still closed below, so Wait sees end of file on
    // m_out at once and out stays empty.
    dup2(outFile >= 0 ? outFile : outPipe[1], STDOUT_FILENO);
    dup2(errPipe[1], STDERR_FILENO);
    close(outPipe[0]);
    close(errPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    // Exit codes 120, 121 and 122 tell which step failed in the child: chdir, dropping to 65534,
    // or fexecve.
    if (chdir(options.folder.c_str()) != 0) _exit(120);
    // setgid comes first because, once setuid has dropped root, changing the group is no longer
    // permitted.
    if (options.asNobody && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(121);
    fexecve(program, argvPointers.data(), envPointers.data());
    _exit(122);
  }
  close(program);
  if (outFile >= 0) close(outFile);
  // The parent must close its write ends; otherwise the pipes never report end of file and Wait
  // loops past the deadline.
  close(outPipe[1]);
  close(errPipe[1]);
  m_out = outPipe[0];
  m_err = errPipe[0];
}

CliProcess::~CliProcess() {
  if (m_pid > 0) {
    kill(m_pid, SIGKILL);
    // Reaping the killed child leaves no zombie behind.
    waitpid(m_pid, nullptr, 0);
  }
  if (m_out >= 0) close(m_out);
  if (m_err >= 0) close(m_err);
}

void CliProcess::Interrupt() { kill(m_pid, SIGINT); }

CliResult CliProcess::Wait(int limitSeconds) {
  CliResult result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
  pollfd fds[2] = {{m_out, POLLIN, 0}, {m_err, POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  while (open > 0) {
    // Past the deadline the child is sent SIGKILL on each pass, until its pipes report end of file
    // and the loop ends.
    if (std::chrono::steady_clock::now() > deadline) kill(m_pid, SIGKILL);
    // The one-second timeout bounds how late the deadline is noticed; a timeout or error simply
    // retries.
    if (poll(fds, 2, 1000) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int raw = 0;
  waitpid(m_pid, &raw, 0);
  m_pid = -1;
  // E.g. exit(3) gives 3, and a child killed by SIGKILL gives 128 + 9 = 137.
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  return result;
}

CliResult CliProcess::Run(const std::vector<std::string>& arguments, const Options& options) {
  CliProcess process(arguments, options);
  return process.Wait();
}
