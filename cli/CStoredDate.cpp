/*
 * Converts the archive's date text "YYYY/MM/DD hh:mm" into a CStoredDate and writes it back out as
 * ISO 8601, Unix seconds or an mbox separator date. Parse checks the layout, the digits, calendar
 * validity, the hour and minute ranges, and rejects times before the Unix epoch. The formatters
 * assume the fields are in range. DaysSinceEpoch, built on std::chrono's civil calendar, serves
 * ToUnixTime, ToMboxDate and Parse's epoch check. The output is built with small digit writers
 * into stack buffers.
 */
#include "cli/CStoredDate.h"

#include <chrono>

namespace {

// Reads exactly `width` decimal digits at `pos`.
bool ReadNumber(std::string_view text, std::size_t pos, std::size_t width, int& out) {
  // The caller must make sure pos + width lies within text; Parse's length check of 16 guarantees
  // this for every field.
  out = 0;
  for (std::size_t i = pos; i < pos + width; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    out = out * 10 + (text[i] - '0');
  }
  return true;
}

// Writes `value` as exactly `width` decimal digits (zero-padded) at `out`.
// The dates are written once per exported message, so no printf here.
char* PutNumber(char* out, int value, int width) {
  // Digits are filled from the right, so 7 at width 2 gives "07"; digits beyond width are dropped.
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return out + width;
}

// No terminator is written; callers build the string from the start and end pointers.
char* PutText(char* out, const char* text) {
  while (*text != '\0') *out++ = *text++;
  return out;
}

}  // namespace

std::optional<CStoredDate> CStoredDate::Parse(std::string_view text) {
  // "YYYY/MM/DD hh:mm": 16 characters, separators at fixed places.
  if (text.size() != 16 || text[4] != '/' || text[7] != '/' || text[10] != ' ' || text[13] != ':') {
    return std::nullopt;
  }
  int year, month, day, hour, minute;
  if (!ReadNumber(text, 0, 4, year) || !ReadNumber(text, 5, 2, month) || !ReadNumber(text, 8, 2, day) ||
      !ReadNumber(text, 11, 2, hour) || !ReadNumber(text, 14, 2, minute)) {
    return std::nullopt;
  }
  const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(month),
                                         std::chrono::day(day)};
  // date.ok() rejects impossible dates such as "2009/02/30 10:00" or a month of 00 or 13.
  if (!date.ok() || hour > 23 || minute > 59) return std::nullopt;
  const CStoredDate stored(year, month, day, hour, minute);
  // Example: "1970/01/01 08:59" is -60 seconds and is rejected, while "1970/01/01 09:00" gives 0
  // and is accepted.
  if (stored.ToUnixTime() < 0) return std::nullopt;
  return stored;
}

std::int64_t CStoredDate::DaysSinceEpoch() const {
  const std::chrono::sys_days days{std::chrono::year(m_year) / std::chrono::month(m_month) /
                                   std::chrono::day(m_day)};
  return days.time_since_epoch().count();
}

std::string CStoredDate::ToIso8601() const {
  std::string text;
  AssignIso8601(text);
  return text;
}

void CStoredDate::AssignIso8601(std::string& out) const {
  // The ISO form is always 25 characters, which fits the 32-byte buffer.
  char text[32];
  char* p = PutNumber(text, m_year, 4);
  *p++ = '-';
  p = PutNumber(p, m_month, 2);
  *p++ = '-';
  p = PutNumber(p, m_day, 2);
  *p++ = 'T';
  p = PutNumber(p, m_hour, 2);
  *p++ = ':';
  p = PutNumber(p, m_minute, 2);
  p = PutText(p, ":00+09:00");
  out.assign(text, p);
}

std::int64_t CStoredDate::ToUnixTime() const {
  // Example: 2009/07/06 09:05 is day 14431. 14431 × 86400 + 32700 − 32400 gives 1246838700, which
  // is 00:05 UTC.
  return DaysSinceEpoch() * 86400 + m_hour * 3600 + m_minute * 60 - kUtcOffsetSeconds;
}

std::string CStoredDate::ToMboxDate() const {
  static const char* const kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // c_encoding counts from 0 for Sunday, matching kWeekdays. Day 14431 is a Monday because day 0
  // is a Thursday and 14431 mod 7 = 4.
  const std::chrono::weekday weekday{std::chrono::sys_days{std::chrono::days{DaysSinceEpoch()}}};
  // "%s %s %2d %02d:%02d:00 %04d"
  char text[40];
  char* p = PutText(text, kWeekdays[weekday.c_encoding()]);
  *p++ = ' ';
  p = PutText(p, kMonths[m_month - 1]);
  *p++ = ' ';
  // A single-digit day is padded with a space, giving "Mon Jul  6 09:05:00 2009".
  if (m_day < 10) *p++ = ' ';
  p = PutNumber(p, m_day, m_day < 10 ? 1 : 2);
  *p++ = ' ';
  p = PutNumber(p, m_hour, 2);
  *p++ = ':';
  p = PutNumber(p, m_minute, 2);
  p = PutText(p, ":00 ");
  p = PutNumber(p, m_year, 4);
  return std::string(text, p);
}
