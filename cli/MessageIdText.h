#pragma once
// A message id as the web site writes it: 32 lower-case hex digits, the same
// text MessageIdToString gives, made without printf (the exports write one
// for every message).
#include <string>

#include "mixiLib/MessageId.h"

inline void AssignMessageIdText(std::string& out, const MessageId& id) {
  static constexpr char kDigits[] = "0123456789abcdef";
  char text[32];
  char* p = text;
  const auto put = [&p](unsigned value, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) *p++ = kDigits[(value >> shift) & 0xF];
  };
  put(id.Data1, 8);
  put(id.Data2, 4);
  put(id.Data3, 4);
  for (const auto byte : id.Data4) put(byte, 2);
  out.assign(text, sizeof text);
}
