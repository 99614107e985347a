/*
 * Encodes bytes as padded base32 and builds the "sha1:" digest text that WARC records carry. The
 * SHA-1 comes from OpenSSL's one-shot EVP_Digest.
 */
#include "store/WarcDigest.h"

#include <openssl/evp.h>

#include <stdexcept>

std::string Base32(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
  std::string text;
  text.reserve((bytes.size() + 4) / 5 * 8);
  unsigned buffer = 0;
  int bits = 0;
  for (const char c : bytes) {
    // Only the low bits of buffer matter: bits shifted in earlier sit above them and are masked
    // off by the & 31.
    buffer = (buffer << 8) | static_cast<unsigned char>(c);
    bits += 8;
    while (bits >= 5) {
      bits -= 5;
      text += kAlphabet[(buffer >> bits) & 31];
    }
  }
  // Leftover bits are filled with zeros on the right: one input byte leaves 3 bits, giving 2
  // characters and then 6 '='.
  if (bits > 0) text += kAlphabet[(buffer << (5 - bits)) & 31];
  while (text.size() % 8 != 0) text += '=';
  return text;
}

std::string Sha1Digest(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha1(), nullptr) != 1) {
    throw std::runtime_error("OpenSSL could not compute a SHA-1 digest");
  }
  return "sha1:" + Base32(std::string_view(reinterpret_cast<const char*>(digest), size));
}
