// The page file reader over arbitrary files: what a damaged or foreign file
// holds must end in a PageFileError, never in a crash or a record that does
// not match its own header. The input's first byte picks whether the rest is
// the file itself or the text of records, packed into gzip members here.
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "store/CPageFileReader.h"
#include "store/PageFileError.h"
#include "store/WarcRecord.h"

namespace {

std::string GzipMember(const std::uint8_t* data, std::size_t size) {
  z_stream stream{};
  if (deflateInit2(&stream, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
  std::string out(deflateBound(&stream, static_cast<uLong>(size)), '\0');
  stream.next_in = const_cast<Bytef*>(data);
  stream.avail_in = static_cast<uInt>(size);
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  if (deflate(&stream, Z_FINISH) != Z_STREAM_END) std::abort();
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// The text split into members at every form feed (so records may span
// members, or share one).
std::string Packed(const std::uint8_t* data, std::size_t size) {
  std::string file;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= size; ++i) {
    if (i == size || data[i] == '\f') {
      file += GzipMember(data + start, i - start);
      start = i + 1;
    }
  }
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string file = data[0] & 1 ? Packed(data + 1, size - 1) : std::string(data + 1, data + size);
  const int fd = memfd_create("pages", MFD_CLOEXEC);
  if (fd < 0 || write(fd, file.data(), file.size()) != static_cast<ssize_t>(file.size())) std::abort();
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  try {
    CPageFileReader reader(std::wstring(path.begin(), path.end()));
    WarcRecord record;
    while (reader.Next(record)) {
      const std::string* length = record.Header("Content-Length");
      if (length == nullptr || std::to_string(record.block.size()) != *length) std::abort();
      SplitHttpMessage(record.block);
      PayloadDigestMatches(record);
    }
  } catch (const PageFileError&) {
    // A damaged file is told, as it should be.
  }
  close(fd);
  return 0;
}
