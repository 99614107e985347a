#pragma once
// The HTTP head as the page file keeps it.
#include <cstddef>
#include <string>
#include <string_view>

// `head` (status line and header lines) without what must never be kept and
// with what the de-chunked body needs:
//  - Cookie, Set-Cookie, Set-Cookie2, Authorization and Proxy-Authorization
//    lines (any case, with their folded continuation lines) are dropped;
//  - a Transfer-Encoding line becomes "Content-Length: <bodySize>", and every
//    other Content-Length line goes, so the head describes the body kept;
//  - blank lines go (the blank line that ends the head is the block's own);
//  - every line ends in CR LF (a bare LF gets its CR), the last one too.
// Every other line stays byte for byte, in its place.
std::string KeptHead(std::string_view head, std::size_t bodySize);
