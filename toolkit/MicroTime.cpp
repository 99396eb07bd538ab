#include "toolkit/MicroTime.h"

#include "toolkit/AsciiCase.h"

#include "win32/WinTime.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <string>

namespace {

const int64_t kMicrosPerSecond = 1000000;
const int64_t kMicrosPerDay = 86400LL * kMicrosPerSecond;
const int64_t kUnixEpochSeconds = 11644473600LL;  // 1601-01-01 to 1970-01-01

// ---------------------------------------------------------------------------------------
// Calendar arithmetic (proleptic Gregorian), with the range checks of the Windows
// file-time conversions.

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

bool IsLeapYear(int64_t y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int64_t year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a civil date.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = FloorDiv(y, 400);
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int64_t* y, int* m, int* d) {
  z += 719468;
  const int64_t era = FloorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *y = yoe + era * 400 + (*m <= 2);
}

// Microseconds since 1601 of the fields (milliseconds precision), or false when a field
// is out of the range the system conversion accepts. The day of week is not read.
bool FieldsToMicros(const ExplodedTime& f, int64_t* micros) {
  if (f.year < 1601 || f.year > 30827 || f.month < 1 || f.month > 12 || f.dayOfMonth < 1 ||
      f.dayOfMonth > DaysInMonth(f.year, f.month) || f.hour < 0 || f.hour > 23 || f.minute < 0 ||
      f.minute > 59 || f.second < 0 || f.second > 59 || f.millisecond < 0 || f.millisecond > 999)
    return false;
  const int64_t days = DaysFromCivil(f.year, f.month, f.dayOfMonth) + kUnixEpochSeconds / 86400;
  const int64_t seconds = days * 86400 + f.hour * 3600 + f.minute * 60 + f.second;
  *micros = seconds * kMicrosPerSecond + int64_t{f.millisecond} * 1000;
  return true;
}

// The fields of microseconds since 1601, or false for a value the system conversion
// refuses (negative, or beyond the 63-bit file-time range).
bool MicrosToFields(int64_t micros, ExplodedTime* f) {
  if (micros < 0 || micros > std::numeric_limits<int64_t>::max() / 10)
    return false;
  const int64_t days = micros / kMicrosPerDay;
  const int64_t inDay = micros % kMicrosPerDay;
  int64_t year;
  int month, day;
  CivilFromDays(days - kUnixEpochSeconds / 86400, &year, &month, &day);
  f->year = static_cast<int32_t>(year);
  f->month = month;
  f->dayOfMonth = day;
  f->dayOfWeek = static_cast<int32_t>((days + 1) % 7);  // 1601-01-01 was a Monday
  f->hour = static_cast<int32_t>(inDay / (3600 * kMicrosPerSecond));
  f->minute = static_cast<int32_t>(inDay / (60 * kMicrosPerSecond) % 60);
  f->second = static_cast<int32_t>(inDay / kMicrosPerSecond % 60);
  f->millisecond = static_cast<int32_t>(inDay / 1000 % 1000);
  return true;
}

// The local zone's offset east of UTC, in seconds, at an instant given in seconds
// since 1970; the zone comes from TZ.
bool LocalOffsetAt(int64_t unixSeconds, int64_t* offset) {
  tzset();
  time_t t = static_cast<time_t>(unixSeconds);
  struct tm local;
  if (!localtime_r(&t, &local))
    return false;
  *offset = local.tm_gmtoff;
  return true;
}

// The local zone as the date parser's no-zone path reads it, kept per thread while TZ
// keeps its value, so that the zone is loaded once per value and not once per parse.
//
// Convert answers mktime's result (daylight saving decided by the zone) for fields
// whose instant lies well inside a span of constant offset that this thread has
// probed; near a change of offset, where a local time may be missing or doubled and
// mktime's choice depends on its own history, it answers false and the caller asks
// mktime. A span is probed every kProbeStep seconds, on the ground that a zone never
// changes its offset twice within that time.
struct LocalZone {
  static const int64_t kProbeStep = 12 * 3600;
  static const int64_t kSpanHalf = 4 * 86400;
  // Offsets differ by at most a day (a zone crossing the date line): an instant this
  // far inside a span has no other local time that maps to it.
  static const int64_t kMargin = 26 * 3600;

  bool loaded = false;
  bool hasTz = false;
  std::string tz;
  bool offset19700102Known = false;
  int64_t offset19700102 = 0;
  bool haveSpan = false;
  int64_t spanFrom = 0;  // UTC seconds since 1970
  int64_t spanTo = 0;
  int64_t spanOffset = 0;

  static bool OffsetAt(int64_t unixSeconds, int64_t* offset, struct tm* local) {
    const time_t t = static_cast<time_t>(unixSeconds);
    if (!localtime_r(&t, local))
      return false;
    *offset = local->tm_gmtoff;
    return true;
  }

  // True when the local fields of the instant are its UTC fields moved by the offset
  // (a zone that counts leap seconds is left to mktime).
  static bool PlainFields(int64_t unixSeconds, int64_t offset, const struct tm& local) {
    int64_t y;
    int m, d;
    const int64_t wall = unixSeconds + offset;
    CivilFromDays(FloorDiv(wall, 86400), &y, &m, &d);
    const int64_t inDay = wall - FloorDiv(wall, 86400) * 86400;
    return local.tm_year == y - 1900 && local.tm_mon == m - 1 && local.tm_mday == d &&
           local.tm_hour == inDay / 3600 && local.tm_min == inDay / 60 % 60 &&
           local.tm_sec == inDay % 60;
  }

  bool InSpan(int64_t utc) const {
    return haveSpan && utc - kMargin >= spanFrom && utc + kMargin <= spanTo;
  }

  // Probes a span around the instant that the wall time (local fields counted as UTC
  // seconds) most likely names.
  void ProbeAround(int64_t wall) {
    haveSpan = false;
    struct tm local;
    int64_t offset, confirmed;
    if (!OffsetAt(wall, &offset, &local) || !OffsetAt(wall - offset, &confirmed, &local))
      return;
    if (confirmed != offset) {
      offset = confirmed;
      if (!OffsetAt(wall - offset, &confirmed, &local) || confirmed != offset)
        return;
    }
    const int64_t centre = wall - offset;
    if (!PlainFields(centre, offset, local))
      return;
    for (int64_t at = centre - kSpanHalf; at <= centre + kSpanHalf; at += kProbeStep) {
      int64_t probed;
      if (!OffsetAt(at, &probed, &local) || probed != offset)
        return;
    }
    haveSpan = true;
    spanFrom = centre - kSpanHalf;
    spanTo = centre + kSpanHalf;
    spanOffset = offset;
  }

  // mktime's answer for the fields (month 0 to 11, others as given and normalised as
  // mktime does), or false when it must be asked itself.
  bool Convert(int year, int month, int day, int hour, int minute, int second, int64_t* out) {
    const int64_t y = int64_t{year} + FloorDiv(month, 12);
    const int m = static_cast<int>(month - FloorDiv(month, 12) * 12);
    // mktime finds the offset with the seconds held within a minute, then adds the rest.
    const int held = second < 0 ? 0 : second > 59 ? 59 : second;
    const int64_t wall = (DaysFromCivil(y, m + 1, 1) + day - 1) * 86400 + int64_t{hour} * 3600 +
                         int64_t{minute} * 60 + held;
    if (!InSpan(wall - spanOffset)) {
      ProbeAround(wall);
      if (!InSpan(wall - spanOffset))
        return false;
    }
    *out = wall - spanOffset + (second - held);
    return true;
  }
};

LocalZone& CurrentLocalZone() {
  thread_local LocalZone zone;
  const char* tz = getenv("TZ");
  if (!zone.loaded || zone.hasTz != (tz != nullptr) || (tz && zone.tz != tz)) {
    tzset();
    zone = LocalZone();
    zone.loaded = true;
    zone.hasTz = tz != nullptr;
    zone.tz = tz ? tz : "";
    struct tm local;
    zone.offset19700102Known = LocalZone::OffsetAt(86400, &zone.offset19700102, &local);
  }
  return zone;
}

int64_t SecondsFloor(int64_t micros) {
  return FloorDiv(micros, kMicrosPerSecond);
}

// ---------------------------------------------------------------------------------------
// Clock state: the tick counter's last reading and rollover, and the base pair of
// CMicroTime::Now, all under one lock so no reader sees half of a synchronisation.

int64_t RealSystemFileTime() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return static_cast<int64_t>((static_cast<uint64_t>(now.dwHighDateTime) << 32) |
                              now.dwLowDateTime);
}

uint32_t RealTickCount() {
  return timeGetTime();
}

struct ClockState {
  std::mutex lock;
  MicroClockSource source{&RealSystemFileTime, &RealTickCount};
  uint32_t lastTick = 0;
  int64_t rollover = 0;
  int64_t baseTime = 0;   // microseconds since 1601 at the last synchronisation
  int64_t baseTicks = 0;  // CMicroTicks at the last synchronisation
};

// Never destroyed, so usable during exit. It lives in this module's static storage, not
// on the heap: a plug-in holding the toolkit may be unloaded, and a heap block reached
// only from the unloaded module's statics would stay behind with nothing pointing at it.
ClockState& Clock() {
  alignas(ClockState) static unsigned char storage[sizeof(ClockState)];
  static ClockState* state = new (storage) ClockState;
  return *state;
}

// Caller holds the lock. The counter has wrapped only when the reading is less than
// half the range ahead of the last one, counting across the top; a reading somewhat
// behind the last one (a clock set back, a reader that lost a race) is a step back,
// answered as it is.
int64_t TicksLocked(ClockState& c) {
  const uint32_t tick = c.source.tickCount();
  const uint32_t ahead = tick - c.lastTick;  // modulo 2^32
  if (tick < c.lastTick && ahead < (uint32_t{1} << 31))
    c.rollover += int64_t{1} << 32;
  c.lastTick = tick;
  return (c.rollover + tick) * 1000;
}

void SynchroniseLocked(ClockState& c) {
  c.baseTicks = TicksLocked(c);
  c.baseTime = c.source.systemFileTime() / 10;
}

// ---------------------------------------------------------------------------------------
// Date parsing.

enum Zone {
  kZoneUnknown = 0,
  kZoneGmt,
  kZonePst,
  kZonePdt,
  kZoneMst,
  kZoneMdt,
  kZoneCst,
  kZoneCdt,
  kZoneEst,
  kZoneEdt,
  kZoneAst,
  kZoneNst,
  kZoneBst,
  kZoneMet,
  kZoneEet,
  kZoneJst
};

struct ZoneName {
  const char* name;
  Zone zone;
  int offsetMinutes;
};

const ZoneName kZones[] = {
    {"pst", kZonePst, -480}, {"pdt", kZonePdt, -420}, {"mst", kZoneMst, -420},
    {"mdt", kZoneMdt, -360}, {"cst", kZoneCst, -360}, {"cdt", kZoneCdt, -300},
    {"est", kZoneEst, -300}, {"edt", kZoneEdt, -240}, {"ast", kZoneAst, -240},
    {"nst", kZoneNst, -210}, {"gmt", kZoneGmt, 0},    {"bst", kZoneBst, 60},
    {"met", kZoneMet, 60},   {"eet", kZoneEet, 120},  {"jst", kZoneJst, 540},
};

const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                               "jul", "aug", "sep", "oct", "nov", "dec"};
const char* const kWeekdays[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A token ends at one of these.
bool IsDelimiter(char c) {
  return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '-' || c == '+' || c == '/' ||
         c == '(' || c == ')' || c == '[' || c == ']';
}

// Runs of these separate tokens ("-" has its own rule).
bool IsSeparator(char c) {
  return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '/' || c == '(' || c == ')' ||
         c == '[' || c == ']';
}

// The first three characters of p equal the lower-case name, without regard to case.
bool NameIs(const char* p, const char* name) {
  for (int i = 0; i < 3; ++i) {
    if (p[i] == '\0' || AsciiToLower(p[i]) != name[i])
      return false;
  }
  return true;
}

int DigitRun(const char* p) {
  int n = 0;
  while (IsDigit(p[n]))
    ++n;
  return n;
}

int NumberOf(const char* p, int digits) {
  int v = 0;
  for (int i = 0; i < digits; ++i)
    v = v * 10 + (p[i] - '0');
  return v;
}

struct DateParser {
  bool weekdaySeen = false;
  int weekday = 0;
  bool monthSeen = false;
  int month = 0;  // 0 = January; -1 for a numeric month 0 (December of the year before)
  Zone zone = kZoneUnknown;
  bool haveOffset = false;
  int offsetMinutes = 0;
  int day = -1;
  int year = -1;
  int hour = -1;
  int minute = -1;
  int second = -1;

  // Each handler answers the position after what it consumed (the token start when it
  // consumed nothing).
  const char* Name(const char* p) {
    if (!weekdaySeen) {
      for (int i = 0; i < 7; ++i) {
        if (NameIs(p, kWeekdays[i])) {
          weekdaySeen = true;
          weekday = i;
          return p;
        }
      }
    }
    if (!monthSeen) {
      for (int i = 0; i < 12; ++i) {
        if (NameIs(p, kMonths[i])) {
          monthSeen = true;
          month = i;
          return p;
        }
      }
    }
    if (zone == kZoneUnknown) {
      for (const ZoneName& z : kZones) {
        if (NameIs(p, z.name)) {
          zone = z.zone;
          return p;
        }
      }
      if (AsciiToLower(p[0]) == 'u' && AsciiToLower(p[1]) == 't' && !IsLetter(p[2]))
        zone = kZoneGmt;
    }
    return p;
  }

  const char* Offset(const char* p) {
    const char* digits = p + 1;
    const int n = DigitRun(digits);
    const char* end = digits + n;
    if (n == 0 || haveOffset || (zone != kZoneUnknown && zone != kZoneGmt))
      return p + 1;  // the sign alone; what follows is skipped as the rest of the token
    int minutes;
    if (n == 4)
      minutes = NumberOf(digits, 2) * 60 + NumberOf(digits + 2, 2);
    else if (n == 2 || n == 1)
      minutes = NumberOf(digits, n) * 60;
    else
      return end;
    haveOffset = true;
    offsetMinutes = *p == '-' ? -minutes : minutes;
    zone = kZoneGmt;
    return end;
  }

  const char* Time(const char* p, int run) {
    if ((hour >= 0 && minute >= 0) || run > 2)
      return p;
    const char* q = p + run + 1;  // after the colon
    const int minuteDigits = DigitRun(q);
    if (minuteDigits < 1 || minuteDigits > 2)
      return p;
    const int h = NumberOf(p, run);
    const int m = NumberOf(q, minuteDigits);
    q += minuteDigits;
    int s = 0;
    if (*q == ':') {
      ++q;
      const int secondDigits = DigitRun(q);
      if (secondDigits > 2)
        return p;
      s = NumberOf(q, secondDigits);
      q += secondDigits;
    }
    hour = h;
    minute = m;
    second = s;
    if (hour <= 12) {
      const char* r = q;
      while (*r == ' ' || *r == '\t')
        ++r;
      if (AsciiToLower(r[0]) == 'p' && AsciiToLower(r[1]) == 'm') {
        hour = hour == 12 ? 12 : hour + 12;
        q = r + 2;
      } else if (AsciiToLower(r[0]) == 'a' && AsciiToLower(r[1]) == 'm') {
        if (hour == 12)
          hour = 0;
        q = r + 2;
      }
    }
    return q;
  }

  const char* NumericDate(const char* p, int runA) {
    if (monthSeen)
      return p;
    const char* q = p + runA;
    if (runA == 3 || runA > 4)
      return p;
    const int a = NumberOf(p, runA);
    ++q;  // first separator
    const int runB = DigitRun(q);
    if (runB < 1 || runB > 2 || (q[runB] != '/' && q[runB] != '-'))
      return p;
    const int b = NumberOf(q, runB);
    q += runB + 1;
    const int runC = DigitRun(q);
    if (runC < 1 || runC == 3 || runC > 4 || IsLetter(q[runC]))
      return p;
    const int c = NumberOf(q, runC);
    q += runC;
    if (a == 0 || a > 31) {
      if (b > 12 || c > 31)
        return p;
      year = a;
      monthSeen = true;
      month = b - 1;
      day = c;
    } else if (a > 12 && b > 12) {
      return p;
    } else {
      year = c;
      monthSeen = true;
      if (a <= 12) {
        month = a - 1;
        day = b;
      } else {
        day = a;
        month = b - 1;
      }
    }
    return q;
  }

  const char* Number(const char* p) {
    const int run = DigitRun(p);
    const char follower = p[run];
    if (follower == ':')
      return Time(p, run);
    if ((follower == '/' || follower == '-') && IsDigit(p[run + 1]))
      return NumericDate(p, run);
    if (IsLetter(follower))
      return p;  // "1st", "20th"
    if (run == 4) {
      if (year < 0)
        year = NumberOf(p, 4);
    } else if (run == 2) {
      const int v = NumberOf(p, 2);
      if (day < 0 && v < 32)
        day = v;
      else if (year < 0)
        year = v;
    } else if (run == 1) {
      if (day < 0)
        day = NumberOf(p, 1);
    }
    return p + run;
  }

  void Walk(const char* text) {
    const char* p = text;
    while (*p) {
      const char* start = p;
      const char c = *p;
      if (IsLetter(c))
        p = Name(p);
      else if (IsDigit(c))
        p = Number(p);
      else if (c == '+' || c == '-')
        p = Offset(p);
      // Skip to the next delimiter; a token that consumed nothing and starts on a
      // delimiter moves on by one character so the walk always advances.
      while (*p && !IsDelimiter(*p))
        ++p;
      if (p == start)
        ++p;
      // Then over separators; a "-" is a separator unless it starts a negative offset.
      for (;;) {
        while (*p && IsSeparator(*p))
          ++p;
        if (*p != '-')
          break;
        const bool afterLetter = p > text && IsLetter(p[-1]);
        if ((afterLetter && year < 0) || !IsDigit(p[1]))
          ++p;
        else
          break;
      }
    }
  }
};

int ZoneOffsetMinutes(Zone zone) {
  for (const ZoneName& z : kZones) {
    if (z.zone == zone)
      return z.offsetMinutes;
  }
  return 0;
}

bool TryImplode(const CalendarTime& t, int64_t* out) {
  ExplodedTime fields;
  fields.year = t.year;
  fields.month = t.month + 1;
  fields.dayOfWeek = t.dayOfWeek;
  fields.dayOfMonth = t.dayOfMonth;
  fields.hour = t.hour;
  fields.minute = t.minute;
  fields.second = t.second;
  fields.millisecond = t.microsecond / 1000;
  int64_t micros;
  if (t.microsecond < 0 || !FieldsToMicros(fields, &micros))
    return false;
  *out = micros - (int64_t{t.gmtOffset} + t.dstOffset) * kMicrosPerSecond -
         CMicroTime::kUnixEpochOffset;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------

int64_t CMicroTime::InDays() const {
  return value_ / kMicrosPerDay;
}

int64_t CMicroTime::ToUnix100ns() const {
  return (value_ - kUnixEpochOffset) * 10;
}

CMicroTime CMicroTime::FromUnixSeconds(int64_t seconds) {
  if (seconds == 0)
    return CMicroTime();
  return CMicroTime((seconds + kUnixEpochSeconds) * kMicrosPerSecond);
}

CMicroTime CMicroTime::FromUnix100ns(int64_t count) {
  if (count == 0)
    return CMicroTime();
  int64_t seconds = count / 10000000 + kUnixEpochSeconds;
  int64_t millis = (count / 10000) % 1000;
  return CMicroTime(seconds * kMicrosPerSecond + millis * 1000);
}

void CMicroTime::Explode(bool local, ExplodedTime* out) const {
  if (!out)
    return;
  std::memset(out, 0, sizeof(*out));
  if (value_ < 0 || value_ > std::numeric_limits<int64_t>::max() / 10)
    return;
  int64_t micros = value_;
  if (local) {
    int64_t offset;
    if (!LocalOffsetAt(SecondsFloor(micros) - kUnixEpochSeconds, &offset))
      return;
    micros += offset * kMicrosPerSecond;
  }
  if (!MicrosToFields(micros, out))
    std::memset(out, 0, sizeof(*out));
}

std::string ExplodedTime::Format(int form) const {
  if (form != 4)
    return std::string();
  char text[96];
  snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", year, month, dayOfMonth, hour,
           minute, second);
  return text;
}

ExplodedTime CMicroTime::ExplodeUtc() const {
  ExplodedTime t;
  Explode(false, &t);
  return t;
}

ExplodedTime CMicroTime::ExplodeLocal() const {
  ExplodedTime t;
  Explode(true, &t);
  return t;
}

CMicroTime CMicroTime::FromLocalExploded(const ExplodedTime& fields) {
  int64_t local;
  if (!FieldsToMicros(fields, &local))
    return CMicroTime();
  // The offset in force at the local time: first guess from the local reading taken
  // as UTC, then confirmed at the instant that guess gives.
  const int64_t localSeconds = SecondsFloor(local) - kUnixEpochSeconds;
  int64_t offset, confirmed;
  if (!LocalOffsetAt(localSeconds, &offset) || !LocalOffsetAt(localSeconds - offset, &confirmed))
    return CMicroTime();
  const int64_t utc = local - confirmed * kMicrosPerSecond;
  return utc < 0 ? CMicroTime() : CMicroTime(utc);
}

CMicroTime CMicroTime::LocalMidnight() const {
  ExplodedTime t;
  ExplodeLocal(&t);
  t.hour = t.minute = t.second = t.millisecond = 0;
  return FromLocalExploded(t);
}

CMicroTime CMicroTime::Now() {
  ClockState& c = Clock();
  std::lock_guard<std::mutex> hold(c.lock);
  if (c.baseTime == 0)
    SynchroniseLocked(c);
  int64_t elapsed = TicksLocked(c) - c.baseTicks;
  while (elapsed >= 2000) {
    SynchroniseLocked(c);
    elapsed = TicksLocked(c) - c.baseTicks;
  }
  return CMicroTime(c.baseTime + elapsed);
}

bool CMicroTime::FromString(const std::string& text, CMicroTime* out) {
  if (text.empty() || !out)
    return false;
  int64_t parsed;
  if (ParseDateString(text.c_str(), &parsed) != 0)
    return false;
  *out = CMicroTime(parsed + kUnixEpochOffset);
  return true;
}

int64_t CMicroTicks::Now() {
  ClockState& c = Clock();
  std::lock_guard<std::mutex> hold(c.lock);
  return TicksLocked(c);
}

void SetMicroClockSource(const MicroClockSource* source) {
  ClockState& c = Clock();
  std::lock_guard<std::mutex> hold(c.lock);
  c.source = source ? *source : MicroClockSource{&RealSystemFileTime, &RealTickCount};
  c.lastTick = 0;
  c.rollover = 0;
  c.baseTime = 0;
  c.baseTicks = 0;
}

int64_t ImplodeCalendarTime(const CalendarTime* fields) {
  int64_t result;
  if (!fields || !TryImplode(*fields, &result))
    return 0;
  return result;
}

int ParseDateString(const char* text, int64_t* out) {
  if (!text || !out || *text == '\0')
    return -1;
  DateParser parser;
  parser.Walk(text);

  if (parser.zone != kZoneUnknown && !parser.haveOffset)
    parser.offsetMinutes = ZoneOffsetMinutes(parser.zone);
  if (!parser.monthSeen || parser.day < 0 || parser.year < 0)
    return -1;
  int year = parser.year;
  if (year < 70)
    year += 2000;
  else if (year < 100)
    year += 1900;

  CalendarTime t{};
  t.microsecond = 0;
  t.second = parser.second < 0 ? 0 : parser.second;
  t.minute = parser.minute < 0 ? 0 : parser.minute;
  t.hour = parser.hour < 0 ? 0 : parser.hour;
  t.dayOfMonth = parser.day;
  t.month = parser.month;
  t.year = static_cast<int16_t>(year);
  t.dayOfWeek = static_cast<int8_t>(parser.weekdaySeen ? parser.weekday : 0);

  int offsetMinutes = parser.offsetMinutes;
  if (parser.zone == kZoneUnknown) {
    LocalZone& zone = CurrentLocalZone();
    if (year >= 1970) {
      // The C library's local conversion, within the range it has on the original
      // platform (1970-01-01 to 3000-12-31 23:59:59 UTC); it normalises out-of-range
      // fields (25:00 becomes 01:00 of the next day). Away from the zone's changes the
      // answer is found without it.
      int64_t seconds;
      if (!zone.Convert(year, t.month, t.dayOfMonth, t.hour, t.minute, t.second, &seconds)) {
        struct tm fields {};
        fields.tm_year = year - 1900;
        fields.tm_mon = t.month;
        fields.tm_mday = t.dayOfMonth;
        fields.tm_hour = t.hour;
        fields.tm_min = t.minute;
        fields.tm_sec = t.second;
        fields.tm_isdst = -1;
        seconds = static_cast<int64_t>(mktime(&fields));
      }
      if (seconds >= 0 && seconds <= 32535215999LL) {
        *out = seconds * kMicrosPerSecond;
        return 0;
      }
    }
    // Before 1970 or out of the library's range: the local offset of 1970-01-02.
    if (!zone.offset19700102Known)
      return -1;
    offsetMinutes = static_cast<int>(zone.offset19700102 / 60);
  }
  t.gmtOffset = offsetMinutes * 60;
  int64_t result;
  if (!TryImplode(t, &result))
    return -1;  // impossible calendar fields: a failure, not 1970
  *out = result;
  return 0;
}
