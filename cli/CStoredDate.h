#pragma once
// A message's date as the archive stores it: "YYYY/MM/DD hh:mm", a minute of
// Japan time (the web site shows dates in +09:00 and has no seconds). The
// exports write it in their formats' own forms, always with the +09:00 offset,
// so the same archive gives the same bytes wherever and whenever it runs.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class CStoredDate {
 public:
  static constexpr int kUtcOffsetSeconds = 9 * 3600;

  // Nothing when the text is not a valid date in the stored form, or is one
  // before 1970-01-01 00:00 UTC: mail programs count time from there (a
  // Maildir file name cannot hold an earlier time, and GMime's own reader
  // drops such a Date header). Such a message is exported as one without a
  // date. The stored form itself ends in 9999.
  static std::optional<CStoredDate> Parse(std::string_view text);

  int year() const { return m_year; }
  int month() const { return m_month; }
  int day() const { return m_day; }
  int hour() const { return m_hour; }
  int minute() const { return m_minute; }

  // "2006-01-02T03:04:00+09:00"
  std::string ToIso8601() const;
  // The same into `out`, reusing its storage.
  void AssignIso8601(std::string& out) const;
  // Seconds since 1970-01-01 00:00 UTC.
  std::int64_t ToUnixTime() const;
  // The mbox separator line's date, in Japan time: "Mon Jan  2 03:04:00 2006".
  std::string ToMboxDate() const;

 private:
  CStoredDate(int year, int month, int day, int hour, int minute)
      : m_year(year), m_month(month), m_day(day), m_hour(hour), m_minute(minute) {}
  std::int64_t DaysSinceEpoch() const;

  int m_year, m_month, m_day, m_hour, m_minute;
};
