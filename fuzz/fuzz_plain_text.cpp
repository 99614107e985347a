// ToPlainText over arbitrary text: it must give exactly what the six
// patterns give through RegexReplace, and, since every step replaces a match
// by something shorter, the text can only shrink.
#include <cstdint>
#include <cstdlib>

#include "fuzz/FuzzPage.h"
#include "mixiLib/TextCleanup.h"
#include "mixiLib/WebClientInit.h"
#include "platform/TextConvert.h"
#include "tests/support/CleanupPatterns.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const WebClientInit init;
  static const std::vector<std::string> tokens = {"<", ">", "<br>", "\r<br>", "&nbsp;", "&lt;", "&gt;", "&amp;",
                                                  "&", "\r", "\n", "<a href=\"x\">", "&amp;lt;"};
  std::wstring text = platform::NarrowToWide(BuildFuzzPage(data, size, tokens));
  std::wstring reference = text;
  const std::size_t before = text.size();
  ToPlainText(text);
  ToPlainTextWithPatterns(reference);
  if (text != reference || text.size() > before) std::abort();
  return 0;
}
