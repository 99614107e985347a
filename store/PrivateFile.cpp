#include "store/PrivateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/TextConvert.h"

void CreatePrivateFileIfMissing(const std::wstring& fileName) {
  const std::string path = platform::WideToNarrow(fileName);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) return;
  ::fchmod(fd, S_IRUSR | S_IWUSR);  // a umask such as 0277 takes bits away from open's mode
  ::close(fd);
}
