#include "cli/COutputFile.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/CExportError.h"
#include "platform/TemporarySibling.h"

namespace fs = std::filesystem;

namespace {

// An export hands over its messages one by one; they are gathered into
// writes of this size.
constexpr std::size_t kBufferBytes = 64 << 10;
// Every this many bytes the kernel is asked to start writing the file out, so
// that the sync on Commit has little left to wait for.
constexpr std::size_t kWritebackStepBytes = 8 << 20;
// As the kernel's own limit for following links in a path.
constexpr int kMaxLinkHops = 40;

[[noreturn]] void Refuse(const fs::path& named, const std::string& why) {
  throw CExportError("cannot write " + named.string() + ": " + why);
}

// Follows a chain of symbolic links to the name at its end. That name may
// not exist yet: a dangling link names the file to create.
fs::path FinalTarget(fs::path path, const fs::path& named) {
  for (int hops = 0; hops < kMaxLinkHops; ++hops) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    std::error_code error;
    const fs::path link = fs::read_symlink(path, error);
    if (error) Refuse(named, error.message());
    path = link.is_absolute() ? link : path.parent_path() / link;
  }
  Refuse(named, std::strerror(ELOOP));
}

}  // namespace

std::string COutputFile::Shown(const fs::path& target) {
  return IsStandardOutput(target) ? "standard output" : target.string();
}

COutputFile::COutputFile(fs::path target) : m_named(std::move(target)) {
  if (IsStandardOutput(m_named)) {
    OpenStandardOutput();
    return;
  }
  struct stat info {};
  if (stat(m_named.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) Refuse(m_named, "it is a folder");
    if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode)) {
      m_target = m_named;  // opened by its own name: /dev/stdout may lead to a pipe with no path
      OpenThrough();
      return;
    }
    if (!S_ISREG(info.st_mode)) Refuse(m_named, "it is not a file, a pipe or a character device");
  } else if (errno != ENOENT) {
    Fail("", errno);
  }
  m_target = FinalTarget(m_named, m_named);
  OpenTemporary();
}

COutputFile::~COutputFile() {
  if (m_file != nullptr) std::fclose(m_file);
  if (!m_committed && !m_temporary.empty()) {
    std::error_code ignored;
    fs::remove(m_temporary, ignored);
  }
}

// A descriptor of its own, so that closing it on Commit reports what the
// close reports while the program's standard output stays open.
void COutputFile::OpenStandardOutput() {
  m_target = m_named;
  const int fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) Fail("", errno);
  Buffer(fd);
}

void COutputFile::OpenThrough() {
  // Blocks until a pipe has a reader, as a shell's redirection does.
  const int fd = open(m_target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) Fail("", errno);
  Buffer(fd);
}

// Takes `fd` into a buffered stream.
void COutputFile::Buffer(int fd) {
  m_file = fdopen(fd, "wb");
  if (m_file == nullptr) {
    const int saved = errno;
    close(fd);
    Fail("", saved);
  }
  UseOwnBuffer();
}

// glibc takes the size only together with a buffer: left to itself it picks
// the file system's block size (often 4 KB), a write() every few messages.
void COutputFile::UseOwnBuffer() {
  m_buffer = std::make_unique<char[]>(kBufferBytes);
  std::setvbuf(m_file, m_buffer.get(), _IOFBF, kBufferBytes);
}

void COutputFile::OpenTemporary() {
  std::string pattern = TemporarySiblingPattern(m_target);
  const int fd = mkstemp(pattern.data());  // mode 0600
  if (fd < 0) Fail("", errno);
  m_temporary = pattern;
  m_file = fdopen(fd, "wb");
  if (m_file == nullptr) {
    const int saved = errno;
    close(fd);
    // Thrown from the constructor: the destructor will not remove it.
    std::error_code ignored;
    fs::remove(m_temporary, ignored);
    Fail("", saved);
  }
  UseOwnBuffer();
}

void COutputFile::Fail(const char* what, int error) const {
  // Worded as every command words a failed write of its output.
  if (IsStandardOutput(m_named)) {
    throw CExportError(std::string("cannot write to standard output: ") + std::strerror(error));
  }
  std::string message = "cannot write " + Shown(m_named) + ": ";
  if (*what != '\0') message += std::string(what) + ": ";
  throw CExportError(message + std::strerror(error));
}

void COutputFile::Write(std::string_view bytes) {
  if (bytes.empty()) return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size()) Fail("write failed", errno);
  m_written += bytes.size();
  if (!writesThrough() && m_written - m_writebackStart >= kWritebackStepBytes) StartWriteback();
}

// Only a hint (it starts the disk writes early and waits for none of them):
// Commit's fsync still makes the whole file durable, so a failure is ignored.
void COutputFile::StartWriteback() {
  sync_file_range(fileno(m_file), static_cast<off_t>(m_writebackStart),
                  static_cast<off_t>(m_written - m_writebackStart), SYNC_FILE_RANGE_WRITE);
  m_writebackStart = m_written;
}

bool COutputFile::NeedsSync() const {
  if (!writesThrough()) return true;
  struct stat info {};
  return IsStandardOutput(m_named) && fstat(fileno(m_file), &info) == 0 && S_ISREG(info.st_mode);
}

void COutputFile::Commit() {
  if (std::fflush(m_file) != 0) Fail("write failed", errno);
  // Synced before the rename, so a crash never leaves an empty file in the
  // target's place. A pipe or a device has nothing to sync. Standard output
  // that is a file is synced too: some file systems (a network one, a
  // quota) report a full disk only then.
  if (NeedsSync() && fsync(fileno(m_file)) != 0) Fail("sync failed", errno);
  std::FILE* file = std::exchange(m_file, nullptr);
  if (std::fclose(file) != 0) Fail("close failed", errno);
  if (!writesThrough() && std::rename(m_temporary.c_str(), m_target.c_str()) != 0) Fail("rename failed", errno);
  m_committed = true;
}
