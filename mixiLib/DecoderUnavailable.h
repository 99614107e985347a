#pragma once
// DecoderUnavailable: the system cannot decode the site's pages (iconv has no
// conversion from their code set). Every page would read as empty, so this
// is an error of the installation, never a page without content.
#include <stdexcept>
#include <string>

class DecoderUnavailable : public std::runtime_error {
 public:
  explicit DecoderUnavailable(const std::string& encoding)
      : std::runtime_error("cannot decode pages: iconv has no conversion from " + encoding + " to WCHAR_T"),
        m_encoding(encoding) {}

  // The code set that could not be opened, e.g. "EUC-JP-MS".
  const std::string& encoding() const { return m_encoding; }

 private:
  std::string m_encoding;
};
