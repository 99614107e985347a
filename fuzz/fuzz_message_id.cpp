// MessageIdFromString over arbitrary text: success gives a non-null id whose
// text form reads back to the same id; failure gives the null id.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ids/MessageId.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  MessageId id;
  const std::int32_t status = MessageIdFromString(text, id);
  if (status == E_FAIL) {
    if (!(id == GUID_NULL)) std::abort();
    return 0;
  }
  if (status != RPC_S_OK || id == GUID_NULL) std::abort();
  std::string digits;
  if (MessageIdToString(id, digits) != RPC_S_OK || digits.size() != 32) std::abort();
  for (const char c : digits) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) std::abort();
  }
  MessageId again;
  if (MessageIdFromString(digits, again) != RPC_S_OK || !(again == id)) std::abort();
  if (!(FromImage(ToImage(id).data()) == id)) std::abort();
  return 0;
}
