/*
 * Opens, closes (only when valid) and resets the shift state of one iconv descriptor.
 */
#include "mixiLib/IconvDescriptor.h"

IconvDescriptor::IconvDescriptor(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}

IconvDescriptor::~IconvDescriptor() {
  if (valid()) iconv_close(m_cd);
}

void IconvDescriptor::Reset() const {
  if (valid()) iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
}
