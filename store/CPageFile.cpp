#include "store/CPageFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "platform/CFileDescriptor.h"
#include "platform/TextConvert.h"
#include "platform/WriteAll.h"
#include "store/DeflateStream.h"
#include "store/ExclusiveFileLock.h"
#include "store/GzipMembers.h"
#include "store/KeptPage.h"
#include "store/PageFileError.h"
#include "store/PrivateFile.h"
#include "store/SiblingFileName.h"
#include "store/WarcRecordText.h"

namespace {

std::string GzipMember(const std::string& record) { return DeflateStream().Member(record); }

std::string Narrow(const std::wstring& path) { return platform::WideToNarrow(path); }

}  // namespace

std::wstring CPageFile::PathFor(const std::wstring& archiveFileName) {
  return SiblingFileName(archiveFileName, L".warc.gz");
}

CPageFile::CPageFile(std::wstring path) : m_path(std::move(path)) {}

void CPageFile::Append(const KeptPage& page) {
  const std::time_t now = std::time(nullptr);
  std::string response;
  std::string warcinfo;  // made each time, written only to a new file
  try {
    // Compressing is the slow part: done before the file is locked.
    response = GzipMember(ResponseRecord(page, now));
    warcinfo = GzipMember(WarcinfoRecord(std::filesystem::path(Narrow(m_path)).filename().string(), now));
  } catch (const std::runtime_error& e) {
    throw PageFileError("cannot make a record for the page file " + Narrow(m_path) + ": " + e.what());
  }
  CreatePrivateFileIfMissing(m_path);
  CFileDescriptor file(::open(Narrow(m_path).c_str(), O_RDWR | O_APPEND | O_CLOEXEC));
  if (file.get() < 0) Fail("cannot open", errno);
  AppendLocked(file.get(), warcinfo, response);
  if (const int error = file.Close(); error != 0) Fail("cannot close", error);
}

void CPageFile::AppendLocked(int fd, const std::string& warcinfo, const std::string& response) {
  const ExclusiveFileLock lock(fd);
  if (lock.error() != 0) Fail("cannot lock", lock.error());
  const std::uint64_t end = MakeWhole(fd);
  // One write for everything, so that no other appender comes in between.
  const std::string bytes = end == 0 ? warcinfo + response : response;
  if (const int error = WriteAll(fd, bytes); error != 0) {
    // A failed write (a full disk) must not leave a truncated member behind.
    if (::ftruncate(fd, static_cast<off_t>(end)) != 0) m_checked.reset();
    Fail("cannot write to", error);
  }
  m_checked->end = end + bytes.size();
}

// The file's length once it ends with a whole member. Only what this object
// has not seen whole yet is scanned.
std::uint64_t CPageFile::MakeWhole(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) Fail("cannot read", errno);
  const auto size = static_cast<std::uint64_t>(info.st_size);
  const bool sameFile = m_checked && m_checked->device == info.st_dev && m_checked->inode == info.st_ino &&
                        m_checked->end <= size;
  const std::uint64_t from = sameFile ? m_checked->end : 0;
  m_checked.reset();
  const std::uint64_t end = from == size ? size : CutAfterLastWholeMember(fd, from, size);
  m_checked = Checked{info.st_dev, info.st_ino, end};
  return end;
}

std::uint64_t CPageFile::CutAfterLastWholeMember(int fd, std::uint64_t from, std::uint64_t size) {
  GzipMembers members(fd, from);
  std::vector<char> sink(64 * 1024);
  while (members.Read(sink.data(), sink.size()) > 0) {
  }
  switch (members.state()) {
    case GzipMembers::State::Truncated:
      // The last record was cut short by a crash: it goes, the others stay.
      if (::ftruncate(fd, static_cast<off_t>(members.memberStart())) != 0) Fail("cannot cut the broken end of", errno);
      return members.memberStart();
    case GzipMembers::State::Damaged:
      throw PageFileError("the page file " + Narrow(m_path) + " is damaged at byte " +
                          std::to_string(members.memberStart()) + " (" + members.problem() +
                          "): nothing more is written to it; move it away so that a new one is started");
    case GzipMembers::State::ReadFailed:
      Fail("cannot read", members.error());
    case GzipMembers::State::End:
    case GzipMembers::State::Reading:
      break;
  }
  return size;
}

void CPageFile::Fail(const std::string& what, int error) const {
  throw PageFileError(what + " the page file " + Narrow(m_path) + ": " + std::generic_category().message(error));
}
