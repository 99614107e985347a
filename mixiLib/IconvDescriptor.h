#pragma once
// IconvDescriptor: an iconv conversion descriptor, closed when it goes away.
#include <iconv.h>

#include <string>

class IconvDescriptor {
 public:
  // Opens a conversion from `from` to `to`; valid() tells whether it worked.
  IconvDescriptor(const char* to, const char* from);
  ~IconvDescriptor();
  IconvDescriptor(const IconvDescriptor&) = delete;
  IconvDescriptor& operator=(const IconvDescriptor&) = delete;

  bool valid() const { return m_cd != kInvalid; }
  iconv_t get() const { return m_cd; }
  // Back to the initial shift state, before a new piece of input.
  void Reset() const;

 private:
  static inline const iconv_t kInvalid = reinterpret_cast<iconv_t>(-1);
  iconv_t m_cd;
};
