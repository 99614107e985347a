#include "cli/CAtomicFile.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "cli/CExportError.h"
#include "cli/TemporarySibling.h"

namespace {

// Small writes are gathered; an export hands over batches larger than this,
// which stdio then writes straight from the caller's memory, without a copy.
constexpr std::size_t kBufferBytes = 64 << 10;
// Every this many bytes the kernel is asked to start writing the file out, so
// that the sync on Commit has little left to wait for.
constexpr std::size_t kWritebackStepBytes = 8 << 20;

}  // namespace

CAtomicFile::CAtomicFile(std::filesystem::path target) : m_target(std::move(target)) {
  std::error_code error;
  if (std::filesystem::is_directory(m_target, error)) {
    throw CExportError("cannot write " + m_target.string() + ": it is a folder");
  }
  std::string pattern = TemporarySiblingPattern(m_target);
  const int fd = mkstemp(pattern.data());  // mode 0600
  if (fd < 0) {
    throw CExportError("cannot write " + m_target.string() + ": " + std::strerror(errno));
  }
  m_temporary = pattern;
  m_file = fdopen(fd, "wb");
  if (m_file == nullptr) {
    const int saved = errno;
    close(fd);
    std::filesystem::remove(m_temporary, error);
    throw CExportError("cannot write " + m_target.string() + ": " + std::strerror(saved));
  }
  std::setvbuf(m_file, nullptr, _IOFBF, kBufferBytes);
}

CAtomicFile::~CAtomicFile() {
  if (m_file != nullptr) std::fclose(m_file);
  if (!m_committed) {
    std::error_code ignored;
    std::filesystem::remove(m_temporary, ignored);
  }
}

void CAtomicFile::Fail(const char* what) {
  throw CExportError("cannot write " + m_target.string() + ": " + what + ": " + std::strerror(errno));
}

void CAtomicFile::Write(std::string_view bytes) {
  if (bytes.empty()) return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size()) Fail("write failed");
  m_written += bytes.size();
  if (m_written - m_writebackStart >= kWritebackStepBytes) StartWriteback();
}

// Only a hint (it starts the disk writes early and waits for none of them):
// Commit's fsync still makes the whole file durable, so a failure is ignored.
void CAtomicFile::StartWriteback() {
  sync_file_range(fileno(m_file), static_cast<off_t>(m_writebackStart),
                  static_cast<off_t>(m_written - m_writebackStart), SYNC_FILE_RANGE_WRITE);
  m_writebackStart = m_written;
}

void CAtomicFile::Commit() {
  if (std::fflush(m_file) != 0) Fail("write failed");
  // Synced before the rename, so a crash never leaves an empty file in the
  // target's place.
  if (fsync(fileno(m_file)) != 0) Fail("sync failed");
  std::FILE* file = std::exchange(m_file, nullptr);
  if (std::fclose(file) != 0) Fail("close failed");
  if (std::rename(m_temporary.c_str(), m_target.c_str()) != 0) Fail("rename failed");
  m_committed = true;
}
