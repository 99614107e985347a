#pragma once
// The digests a WARC record carries: "sha1:" and the SHA-1 in base32.
#include <string>
#include <string_view>

// RFC 4648 base32: upper case, padded with "=" to a multiple of 8 characters.
std::string Base32(std::string_view bytes);

// "sha1:" + Base32(SHA-1 of `bytes`): 20 bytes give 32 characters.
std::string Sha1Digest(std::string_view bytes);
