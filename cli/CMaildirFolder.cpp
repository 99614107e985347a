#include "cli/CMaildirFolder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/CExportError.h"
#include "platform/CFileDescriptor.h"
#include "platform/WriteAll.h"

namespace fs = std::filesystem;

namespace {

// A batch is put in place when it holds this many files or bytes: one sync
// per batch keeps the cost of syncing low, and a stop or a failure loses
// at most one batch of work.
constexpr std::size_t kBatchFiles = 1024;
constexpr std::size_t kBatchBytes = 32 << 20;

constexpr std::string_view kInfoStart = ":2,";

// 0 or errno.
int SyncPath(const fs::path& path, bool wholeFileSystem) {
  const CFileDescriptor fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return errno;
  return (wholeFileSystem ? syncfs(fd.get()) : fsync(fd.get())) == 0 ? 0 : errno;
}

}  // namespace

bool CMaildirFolder::IsMaildir(const fs::path& folder) {
  std::error_code error;
  return fs::is_directory(folder / "cur", error) && fs::is_directory(folder / "new", error) &&
         fs::is_directory(folder / "tmp", error);
}

std::string_view CMaildirFolder::UniquePart(std::string_view name) {
  return name.substr(0, name.find(kInfoStart));
}

CMaildirFolder::CMaildirFolder(fs::path target) : m_folder(std::move(target)) {
  if (m_folder.filename().empty()) m_folder = m_folder.parent_path();  // "out/" names "out"
  struct stat info {};
  if (lstat(m_folder.c_str(), &info) != 0) {
    if (errno != ENOENT) Fail("", errno);
    Create();
  } else if (!IsMaildir(m_folder)) {
    throw CExportError("cannot write " + m_folder.string() +
                       ": it exists and is not a Maildir folder (no cur/, new/ and tmp/)");
  }
  IndexCurrent();
}

CMaildirFolder::~CMaildirFolder() {
  for (const Pending& pending : m_pending) unlink(pending.temporary.c_str());
}

void CMaildirFolder::Fail(const std::string& what, int error) const {
  throw CExportError("cannot write " + m_folder.string() + ": " + what + std::strerror(error));
}

// The new folder and its three subfolders, all owner-only. Should one of
// them fail, what was made is removed again (rmdir removes only empty
// folders, so nothing anyone else put there meanwhile goes with them).
void CMaildirFolder::Create() {
  if (mkdir(m_folder.c_str(), 0700) != 0) Fail("", errno);
  std::vector<fs::path> made{m_folder};
  for (const char* sub : {"cur", "new", "tmp"}) {
    const fs::path path = m_folder / sub;
    if (mkdir(path.c_str(), 0700) != 0) {
      const int saved = errno;
      for (auto it = made.rbegin(); it != made.rend(); ++it) rmdir(it->c_str());
      Fail("", saved);
    }
    made.push_back(path);
  }
}

void CMaildirFolder::IndexCurrent() {
  std::error_code error;
  for (fs::directory_iterator it(m_folder / "cur", error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.find(kInfoStart) == std::string::npos) continue;
    auto [entry, added] = m_current.emplace(std::string(UniquePart(name)), name);
    // Two files for one message (a reader's copy, say): always the same one
    // is replaced, so that repeated exports agree.
    if (!added && name < entry->second) entry->second = name;
  }
  if (error) throw CExportError("cannot read " + (m_folder / "cur").string() + ": " + error.message());
}

void CMaildirFolder::Add(const std::string& name, std::string_view bytes) {
  const std::string_view unique = UniquePart(name);
  std::string pattern = (m_folder / "tmp" / (std::string(unique) + ".XXXXXX")).string();
  CFileDescriptor fd(mkstemp(pattern.data()));  // mode 0600
  if (fd.get() < 0) Fail("tmp/: ", errno);
  const auto earlier = m_current.find(std::string(unique));
  // Listed at once, so that the destructor removes it should the write fail.
  m_pending.push_back({pattern, earlier != m_current.end() ? earlier->second : name});
  int error = WriteAll(fd.get(), bytes);
  const int closeError = fd.Close();
  if (error == 0) error = closeError;
  if (error != 0) Fail(m_pending.back().temporary.filename().string() + ": ", error);
  m_pendingBytes += bytes.size();
  if (m_pending.size() >= kBatchFiles || m_pendingBytes >= kBatchBytes) PutPendingInPlace();
}

void CMaildirFolder::PutPendingInPlace() {
  if (m_pending.empty()) return;
  // The texts reach the disk before any name in cur/ points at them.
  if (const int error = SyncPath(m_folder, true); error != 0) Fail("sync failed: ", error);
  const fs::path cur = m_folder / "cur";
  std::size_t done = 0;
  for (; done < m_pending.size(); ++done) {
    const Pending& pending = m_pending[done];
    if (std::rename(pending.temporary.c_str(), (cur / pending.name).c_str()) != 0) break;
  }
  const int error = errno;
  const bool failed = done < m_pending.size();
  const std::string failedName = failed ? m_pending[done].name : std::string();
  m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(done));
  m_pendingBytes = 0;
  if (failed) Fail("cur/" + failedName + ": rename failed: ", error);
}

void CMaildirFolder::Finish() {
  PutPendingInPlace();
  // The renames themselves reach the disk.
  if (const int error = SyncPath(m_folder / "cur", false); error != 0) Fail("sync failed: ", error);
}
