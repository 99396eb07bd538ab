// Time values and date parsing.
//
// CMicroTime is a signed 64-bit count of microseconds since 1601-01-01 00:00:00 UTC
// (the Windows file-time epoch); 0 stands for no time. Local time follows the time
// zone of the environment (TZ) and its rules for the instant converted.
//
// CMicroTime::Now and CMicroTicks::Now share one process-wide clock state under one
// lock; everything else is free of shared state. Safe from any thread.
#pragma once

#include <cstdint>
#include <string>

// Broken-down time in the order of the Windows SYSTEMTIME record. A failed conversion
// into it is marked by year 0.
struct ExplodedTime {
  int32_t year;        // 1601 and later
  int32_t month;       // 1 to 12
  int32_t dayOfWeek;   // 0 = Sunday
  int32_t dayOfMonth;  // 1 to 31
  int32_t hour;        // 0 to 23
  int32_t minute;
  int32_t second;
  int32_t millisecond;

  // The fields as text in a numbered form; empty for a form that has no text.
  //   4: "2026-12-17 08:05:09" (year, month, day, hour, minute, second)
  std::string Format(int form) const;
};

// The date parser's broken-down time.
struct CalendarTime {
  int32_t microsecond;
  int32_t second;
  int32_t minute;
  int32_t hour;
  int32_t dayOfMonth;
  int32_t month;      // 0 = January to 11 = December
  int16_t year;       // full year
  int8_t dayOfWeek;   // 0 = Sunday
  int32_t gmtOffset;  // seconds east of UTC
  int32_t dstOffset;  // seconds east of UTC
};

class CMicroTime {
 public:
  // Microseconds between 1601-01-01 and 1970-01-01.
  static const int64_t kUnixEpochOffset = 11644473600000000LL;

  CMicroTime() = default;
  explicit CMicroTime(int64_t value) : value_(value) {}

  int64_t Value() const { return value_; }
  // Whole days, truncated toward zero.
  int64_t InDays() const;
  // 100-nanosecond units since 1970.
  int64_t ToUnix100ns() const;
  // 0 for 0, else (seconds + 11644473600) * 1000000.
  static CMicroTime FromUnixSeconds(int64_t seconds);
  // A count of 100-nanosecond units since 1970 (the messaging client's times), exact to
  // the millisecond: 0 for 0, else the whole seconds and the milliseconds of the count,
  // each truncated toward zero.
  static CMicroTime FromUnix100ns(int64_t count);

  // Calendar fields in UTC or local time; year 0 when the value does not convert.
  void Explode(bool local, ExplodedTime* out) const;
  void ExplodeUtc(ExplodedTime* out) const { Explode(false, out); }
  void ExplodeLocal(ExplodedTime* out) const { Explode(true, out); }
  ExplodedTime ExplodeUtc() const;
  ExplodedTime ExplodeLocal() const;
  // The fields taken as local time; 0 when they do not form a valid time.
  static CMicroTime FromLocalExploded(const ExplodedTime& fields);
  // The start of this value's local day; 0 when the value does not convert.
  CMicroTime LocalMidnight() const;

  // The system time of the last synchronisation refined by the millisecond tick
  // counter; the system time is read again once 2 ms have passed.
  static CMicroTime Now();

  // Parses a date text (ParseDateString). False for an empty text or a text that does
  // not parse; out is then untouched.
  static bool FromString(const std::string& text, CMicroTime* out);

  CMicroTime operator-(const CMicroTime& other) const { return CMicroTime(value_ - other.value_); }
  CMicroTime operator+(const CMicroTime& other) const { return CMicroTime(value_ + other.value_); }
  bool operator==(const CMicroTime& other) const { return value_ == other.value_; }
  bool operator!=(const CMicroTime& other) const { return value_ != other.value_; }
  bool operator<(const CMicroTime& other) const { return value_ < other.value_; }

 private:
  int64_t value_ = 0;
};

class CMicroTicks {
 public:
  // Microseconds of the millisecond tick counter, kept increasing across the wrap of
  // its 32 bits. A reading less than half the range behind the last one is a step
  // back of the counter, not a wrap, and is answered as such.
  static int64_t Now();
};

// Parses a free-form date: month and weekday names, zone names and numeric offsets,
// numeric dates with "/" or "-", times with optional seconds and am/pm, in almost any
// order. Answers 0 with *out = microseconds since 1970-01-01 UTC, or -1 (out untouched)
// for a null or empty text, a text without month, day and year, or calendar fields
// that form no valid time.
int ParseDateString(const char* text, int64_t* out);

// Microseconds since 1970-01-01 UTC of the fields, or 0 when they do not form a valid
// time (a field out of range such as 31 April or hour 24, or a year before 1601).
int64_t ImplodeCalendarTime(const CalendarTime* fields);

// The clocks behind Now (tests replace them to drive the tick counter's wrap).
struct MicroClockSource {
  int64_t (*systemFileTime)();  // 100 ns units since 1601
  uint32_t (*tickCount)();      // milliseconds, wraps at 2^32
};
// Installs the sources (null: the real clocks) and forgets the clock state.
void SetMicroClockSource(const MicroClockSource* source);
