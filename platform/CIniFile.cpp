#include "platform/CIniFile.h"

// Values are UTF-8 and pass through unchanged.
#define SI_NO_CONVERSION
#include <SimpleIni.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

// SimpleIni with case-insensitive section and key names.
class CIniStore : public CSimpleIniA {
 public:
  CIniStore() : CSimpleIniA(/*a_bIsUtf8=*/true, /*a_bMultiKey=*/false, /*a_bMultiLine=*/false) {
    SetSpaces(false);  // "key=value", as the original platform writes it
  }
};

#include "platform/CFileDescriptor.h"
#include "platform/TemporarySibling.h"
#include "platform/WriteAll.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsQuoted(const std::string& text) {
  return text.size() >= 2 && text.front() == '"' && text.back() == '"';
}

// SimpleIni trims the blanks around a value; quotes keep them.
std::string EncodeValue(const std::string& value) {
  const bool blankEnds = !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()));
  if (!blankEnds && !IsQuoted(value)) return value;
  std::string quoted;
  quoted.reserve(value.size() + 2);
  quoted.append(1, '"').append(value).append(1, '"');
  return quoted;
}

std::string DecodeValue(const std::string& stored) {
  return IsQuoted(stored) ? stored.substr(1, stored.size() - 2) : stored;
}

[[noreturn]] void ThrowWriteError(const std::filesystem::path& path, int error) {
  throw CIniFileError("設定ファイル " + path.string() + " に書き込めません: " +
                      std::generic_category().message(error));
}

void SyncFolder(const std::filesystem::path& folder) {
  CFileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());  // best effort: the rename is already done
}

}  // namespace

CIniFile::CIniFile(std::filesystem::path path) : m_path(std::move(path)), m_ini(std::make_unique<CIniStore>()) {
  std::error_code error;
  if (!std::filesystem::exists(m_path, error)) return;
  m_unreadable = m_ini->LoadFile(m_path.c_str()) < 0;
  if (m_unreadable) m_ini->Reset();
}

CIniFile::~CIniFile() = default;

std::string CIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
  const char* value = m_ini->GetValue(section.c_str(), key.c_str(), nullptr);
  return value != nullptr ? DecodeValue(value) : defaultValue;
}

void CIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  m_ini->SetValue(section.c_str(), key.c_str(), EncodeValue(value).c_str());
}

void CIniFile::UpdateFile() {
  // Rewriting a file that could not be read would drop whatever else it holds.
  if (m_unreadable) ThrowWriteError(m_path, EACCES);
  std::string data;
  if (m_ini->Save(data) < 0) ThrowWriteError(m_path, EIO);

  const std::filesystem::path folder = m_path.has_parent_path() ? m_path.parent_path() : ".";
  std::error_code folderError;
  std::filesystem::create_directories(folder, folderError);  // the per-user folder may not exist yet
  if (folderError) ThrowWriteError(m_path, folderError.value());
  std::string temporary = TemporarySiblingPattern(m_path);  // hidden, beside the file
  CFileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));  // mode 0600
  if (file.get() < 0) ThrowWriteError(m_path, errno);

  const bool written = ::fchmod(file.get(), S_IRUSR | S_IWUSR) == 0 && (errno = WriteAll(file.get(), data)) == 0 &&
                       ::fsync(file.get()) == 0;
  const int writeError = errno;
  const bool closed = file.Close() == 0;
  if (!written || !closed || ::rename(temporary.c_str(), m_path.c_str()) != 0) {
    const int error = !written ? writeError : errno;
    ::unlink(temporary.c_str());
    ThrowWriteError(m_path, error);
  }
  SyncFolder(folder);
}
