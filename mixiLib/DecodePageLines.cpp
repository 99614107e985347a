#include "mixiLib/DecodePageLines.h"

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <memory>

#include "mixiLib/IconvDescriptor.h"

namespace {

// Wide characters the line buffer starts with; it grows for longer lines.
constexpr std::size_t kInitialCapacity = 32768;

// The conversion target of one page: grows (keeping what it holds) and is
// never zero-filled, since iconv writes every character that is read back.
class LineBuffer {
 public:
  wchar_t* data() { return m_data.get(); }
  std::size_t capacity() const { return m_capacity; }
  void Grow(std::size_t keep) {
    auto bigger = std::make_unique_for_overwrite<wchar_t[]>(m_capacity * 2);
    std::wmemcpy(bigger.get(), m_data.get(), keep);
    m_data = std::move(bigger);
    m_capacity *= 2;
  }

 private:
  std::size_t m_capacity = kInitialCapacity;
  std::unique_ptr<wchar_t[]> m_data = std::make_unique_for_overwrite<wchar_t[]>(kInitialCapacity);
};

// Decodes one line into `buffer` (grown as needed); false when the line holds
// bytes that are not EUC-JP or ends inside a character.
bool DecodeLine(const IconvDescriptor& cd, const char* line, std::size_t size, LineBuffer& buffer,
                std::size_t& produced) {
  cd.Reset();
  char* in = const_cast<char*>(line);  // iconv's interface is not const-correct
  std::size_t inLeft = size;
  produced = 0;
  while (true) {
    char* out = reinterpret_cast<char*>(buffer.data() + produced);
    std::size_t outLeft = (buffer.capacity() - produced) * sizeof(wchar_t);
    const std::size_t rc = iconv(cd.get(), &in, &inLeft, &out, &outLeft);
    produced = buffer.capacity() - outLeft / sizeof(wchar_t);
    if (rc != static_cast<std::size_t>(-1)) return true;
    if (errno != E2BIG) return false;  // EILSEQ or EINVAL: not decodable
    buffer.Grow(produced);
  }
}

}  // namespace

void DecodePageLines(const char* bytes, std::size_t length, const PageLineAction& action, const char* encoding) {
  const IconvDescriptor cd("WCHAR_T", encoding);
  if (!cd.valid()) throw DecoderUnavailable(encoding);
  LineBuffer buffer;
  std::wstring text;
  std::size_t start = 0;
  while (start < length) {
    const void* feed = std::memchr(bytes + start, '\n', length - start);
    const std::size_t end = feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - bytes) : length;
    std::size_t produced = 0;
    if (DecodeLine(cd, bytes + start, end - start, buffer, produced)) {
      // As a zero-terminated text: up to the first zero character.
      const wchar_t* first = buffer.data();
      const wchar_t* zero = std::wmemchr(first, L'\0', produced);
      text.assign(first, zero ? static_cast<std::size_t>(zero - first) : produced);
      if (!action(text)) return;
    }
    start = end + 1;
  }
}
