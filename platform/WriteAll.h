#pragma once
// Writes every byte to a file descriptor, going on after a short write or
// an interrupted one.
#include <string_view>

// 0 when all of `bytes` was written, else the errno of the failed write.
int WriteAll(int fd, std::string_view bytes);
