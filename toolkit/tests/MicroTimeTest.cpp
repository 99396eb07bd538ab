#include "toolkit/AutoDestroy.h"
#include "toolkit/MicroTime.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

#include <stdlib.h>
#include <time.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/testkit/HostFixture.h"

namespace {

const int64_t kSecond = 1000000;
const int64_t kHour = 3600 * kSecond;
const int64_t k20150616Utc = 1434412800 * kSecond;  // 2015-06-16 00:00:00 UTC
const int64_t kFailed = -424242;

// Sets TZ for the test's scope and restores it afterwards.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    const char* old = getenv("TZ");
    hadOld_ = old != nullptr;
    if (old)
      old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (hadOld_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  bool hadOld_ = false;
  std::string old_;
};

int64_t Parse(const char* text) {
  int64_t out = kFailed;
  const int rc = ParseDateString(text, &out);
  EXPECT_EQ(rc == 0, out != kFailed) << text;
  return rc == 0 ? out : kFailed;
}

struct DateCase {
  const char* text;
  int64_t utc;       // expected with TZ=UTC
  int64_t shanghai;  // expected with TZ=Asia/Shanghai
};

const int64_t k1005 = k20150616Utc + 10 * kHour + 5 * 60 * kSecond;  // 10:05 UTC

const DateCase kDateCases[] = {
    // A zone in the text: the same instant in every local zone.
    {"Tue, 16 Jun 2015 10:05:00 GMT", 1434449100 * kSecond, 1434449100 * kSecond},
    {"16 Jun 2015 10:05:00 +0800", k1005 - 8 * kHour, k1005 - 8 * kHour},
    {"Tue, 16 Jun 2015 10:05:00 GMT+0800", k1005 - 8 * kHour, k1005 - 8 * kHour},
    {"Tue, 16 Jun 2015 10:05:00 GMT-0800", k1005 + 8 * kHour, k1005 + 8 * kHour},
    {"16 Jun 2015 10:05 PST+0300", k1005 + 8 * kHour, k1005 + 8 * kHour},  // offset refused
    {"16 Jun 2015 10:05 +08", k1005 - 8 * kHour, k1005 - 8 * kHour},
    {"16 Jun 2015 10:05 UT", k1005, k1005},
    {"2015-06-16 GMT", k20150616Utc, k20150616Utc},
    {"6/16/15 GMT", k20150616Utc, k20150616Utc},
    {"16/6/15 GMT", k20150616Utc, k20150616Utc},
    {"6-16-2015 GMT", k20150616Utc, k20150616Utc},
    {"Jun 16 15 GMT", k20150616Utc, k20150616Utc},
    {"Tuesday June 16, 2015 GMT", k20150616Utc, k20150616Utc},
    {"16 Jun 2015 10:05 pm GMT", k1005 + 12 * kHour, k1005 + 12 * kHour},
    {"16 Jun 2015 12:05 AM GMT", k20150616Utc + 5 * 60 * kSecond, k20150616Utc + 5 * 60 * kSecond},
    {"16 Jun 2015 12:05pm GMT", k20150616Utc + 12 * kHour + 300 * kSecond,
     k20150616Utc + 12 * kHour + 300 * kSecond},
    {"16 Jun 2015 13:05 pm GMT", k20150616Utc + 13 * kHour + 300 * kSecond,
     k20150616Utc + 13 * kHour + 300 * kSecond},
    {"16 Jun 2015 10:05 AST", k1005 + 4 * kHour, k1005 + 4 * kHour},
    {"16 Jun 2015 10:05 ast", k1005 + 4 * kHour, k1005 + 4 * kHour},
    {"16 Jun 2015 10:05 Ast", k1005 + 4 * kHour, k1005 + 4 * kHour},
    {"16 Jun 2015 10:05 JST", k1005 - 9 * kHour, k1005 - 9 * kHour},
    {"30-AUG-1966 EST", -105390000 * kSecond, -105390000 * kSecond},
    {"Thursday, 1 January 70 GMT", 0, 0},
    {"29 Feb 2016 GMT", 1456704000 * kSecond, 1456704000 * kSecond},
    // No zone: local time (the C library's conversion from 1970 on).
    {"16 Jun 2015 10:05:00", k1005, k1005 - 8 * kHour},
    {"16 Jun 2015 10:05:00 UTC", k1005, k1005 - 8 * kHour},  // "utc" is no zone name
    {"16 Jun 2015 25:00", 1434502800 * kSecond, 1434502800 * kSecond - 8 * kHour},
    // A numeric month 0 is seen, and rolls back to December of the year before like
    // day 0 rolls back a month; a later month name does not replace it.
    {"15/0/16", 1450137600 * kSecond, 1450137600 * kSecond - 8 * kHour},
    {"15/0/16 Jun", 1450137600 * kSecond, 1450137600 * kSecond - 8 * kHour},
    {"2015-0-16", 1418688000 * kSecond, 1418688000 * kSecond - 8 * kHour},
    {"6/0/15", 1433030400 * kSecond, 1433030400 * kSecond - 8 * kHour},
    // Before 1970 or after 3000: the local offset of 2 January 1970.
    {"30-AUG-1966", -105408000 * kSecond, -105436800 * kSecond},
    {"Thursday, 1 January 70", 0, -8 * kHour},
    {"1 Jan 3001", 32535216000 * kSecond, 32535216000 * kSecond - 8 * kHour},
    // Failures: no month, day or year; no date shape; impossible calendar fields.
    {"13/13/15 GMT", kFailed, kFailed},
    {"Jun 16 GMT", kFailed, kFailed},
    {"June 16th 2015 GMT", kFailed, kFailed},  // "16th" is not a day
    {"2015 10:05 GMT", kFailed, kFailed},
    {"nonsense", kFailed, kFailed},
    {"31 Apr 2015 10:00 GMT", kFailed, kFailed},
    {"16 Jun 2015 25:00 GMT", kFailed, kFailed},
    {"16 Jun 2015 24:00 +0800", kFailed, kFailed},
    {"29 Feb 2015 GMT", kFailed, kFailed},
    {"31 Apr 1960", kFailed, kFailed},
    {"15/0/16 GMT", kFailed, kFailed},  // with a zone, month 0 is an impossible field
    {"15/0/16 Jun GMT", kFailed, kFailed},
    {"2015-0-16 +0800", kFailed, kFailed},
    {"1 Jan 1600 GMT", kFailed, kFailed},
};

TEST(ParseDateStringTest, ExamplesParseAlikeInUtcAndShanghai) {
  for (const char* zone : {"UTC", "Asia/Shanghai"}) {
    ScopedTimeZone tz(zone);
    const bool utc = std::string(zone) == "UTC";
    for (const DateCase& c : kDateCases)
      EXPECT_EQ(Parse(c.text), utc ? c.utc : c.shanghai) << c.text << " in " << zone;
  }
}

TEST(ParseDateStringTest, LocalTimesMatchTheCLibraryAcrossZoneChanges) {
  // Every few hours over the changes of zones with daylight saving (whole hours, half
  // an hour, a day skipped at the date line), with fields that roll over.
  const char* const kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (const char* zone : {"Europe/Berlin", "America/New_York", "Australia/Lord_Howe",
                           "Pacific/Apia", "Asia/Shanghai"}) {
    ScopedTimeZone tz(zone);
    int mismatches = 0;
    for (int64_t hours = 0; hours < 2 * 366 * 24; hours += 5) {
      const time_t at = static_cast<time_t>(1293840000 + hours * 3600 + (hours % 7) * 600);
      struct tm utc;
      gmtime_r(&at, &utc);
      for (int extraSecond : {0, 75}) {  // 75 seconds roll into the next minute
        char text[64];
        snprintf(text, sizeof text, "%d %s %d %02d:%02d:%02d", utc.tm_mday, kMonthNames[utc.tm_mon],
                 utc.tm_year + 1900, utc.tm_hour, utc.tm_min,
                 extraSecond ? extraSecond : utc.tm_sec);
        struct tm fields = utc;
        fields.tm_sec = extraSecond ? extraSecond : utc.tm_sec;
        fields.tm_isdst = -1;
        const int64_t expected = static_cast<int64_t>(mktime(&fields)) * kSecond;
        if (Parse(text) != expected && ++mismatches < 5)
          ADD_FAILURE() << text << " in " << zone;
      }
    }
    EXPECT_EQ(mismatches, 0) << zone;
  }
}

TEST(ParseDateStringTest, BadArgumentsFailAndLeaveOutputUntouched) {
  int64_t out = 77;
  EXPECT_EQ(ParseDateString(nullptr, &out), -1);
  EXPECT_EQ(ParseDateString("", &out), -1);
  EXPECT_EQ(ParseDateString("16 Jun 2015 GMT", nullptr), -1);
  EXPECT_EQ(ParseDateString("31 Apr 2015 GMT", &out), -1);
  EXPECT_EQ(out, 77);
}

TEST(ParseDateStringTest, OddSeparatorsAndSignsNeverStallTheWalk) {
  for (const char* text : {"+", "-", "+-+-", "--1", "1-", "1/", "1:", "a-", "::::", "((((", "GMT+",
                           "PST+abc", "16 Jun 2015 +", "99999999999999999999 Jun 16"}) {
    int64_t out;
    ParseDateString(text, &out);  // answers, whatever it answers
  }
  EXPECT_EQ(Parse("[16] (Jun) ;2015; GMT"), k20150616Utc);
}

TEST(ImplodeCalendarTimeTest, AppliesOffsetsAndRejectsImpossibleFields) {
  CalendarTime t{};
  t.year = 2015;
  t.month = 5;
  t.dayOfMonth = 16;
  t.hour = 10;
  t.minute = 5;
  EXPECT_EQ(ImplodeCalendarTime(&t), k1005);
  t.gmtOffset = 3600;
  t.dstOffset = 3600;
  EXPECT_EQ(ImplodeCalendarTime(&t), k1005 - 2 * kHour);
  t.hour = 24;
  EXPECT_EQ(ImplodeCalendarTime(&t), 0);
  EXPECT_EQ(ImplodeCalendarTime(nullptr), 0);
}

TEST(MicroTimeTest, ArithmeticAndUnixConversions) {
  EXPECT_EQ(CMicroTime().Value(), 0);
  EXPECT_EQ(CMicroTime::FromUnixSeconds(0).Value(), 0);
  EXPECT_EQ(CMicroTime::FromUnixSeconds(1).Value(), 11644473601000000);
  EXPECT_EQ(CMicroTime::FromUnixSeconds(1434449100).ToUnix100ns(), 14344491000000000);
  EXPECT_EQ(CMicroTime(86400LL * kSecond * 3 / 2).InDays(), 1);
  EXPECT_EQ(CMicroTime(-86400LL * kSecond * 3 / 2).InDays(), -1);
  EXPECT_EQ((CMicroTime(5) - CMicroTime(7)).Value(), -2);
}

TEST(MicroTimeTest, ExplodeUtcAndLocalFollowTheZone) {
  const CMicroTime t = CMicroTime::FromUnixSeconds(1434449100);  // Tue 2015-06-16 10:05 UTC
  ExplodedTime utc = t.ExplodeUtc();
  EXPECT_EQ(utc.year, 2015);
  EXPECT_EQ(utc.month, 6);
  EXPECT_EQ(utc.dayOfMonth, 16);
  EXPECT_EQ(utc.dayOfWeek, 2);
  EXPECT_EQ(utc.hour, 10);
  EXPECT_EQ(utc.minute, 5);

  ScopedTimeZone tz("Asia/Shanghai");
  ExplodedTime local;
  t.ExplodeLocal(&local);
  EXPECT_EQ(local.hour, 18);
  EXPECT_EQ(CMicroTime::FromLocalExploded(local), t);
  EXPECT_EQ(t.LocalMidnight(), CMicroTime::FromUnixSeconds(1434412800 - 8 * 3600));

  ExplodedTime late = local;
  late.hour = 23;
  late.minute = 59;
  EXPECT_EQ(CMicroTime::FromLocalExploded(late).ExplodeUtc().hour, 15);
}

TEST(MicroTimeTest, FormFourPrintsTheFieldsPaddedAndOtherFormsNothing) {
  struct Case {
    int64_t unixSeconds;
    const char* text;
  } cases[] = {
      {1434449109, "2015-06-16 10:05:09"},
      {1798761599, "2026-12-31 23:59:59"},
      {1, "1970-01-01 00:00:01"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.text, CMicroTime::FromUnixSeconds(c.unixSeconds).ExplodeUtc().Format(4)) << c.text;
  const ExplodedTime t = CMicroTime::FromUnixSeconds(1434449109).ExplodeUtc();
  for (int form : {0, 1, 3, 5, -4})
    EXPECT_EQ("", t.Format(form)) << form;
}

TEST(AutoDestroyTest, DeletesWhatThePointerNamesAtTheEndUnlessReleased) {
  struct Counted {
    explicit Counted(int* deaths) : deaths(deaths) {}
    ~Counted() { ++*deaths; }
    int* deaths;
  };
  int deaths = 0;
  Counted* guarded = new Counted(&deaths);
  {
    CAutoDestroy<Counted> guard(guarded);
    delete guarded;  // replaced while guarded: the guard follows the variable
    guarded = new Counted(&deaths);
  }
  EXPECT_EQ(2, deaths);
  EXPECT_EQ(nullptr, guarded);

  Counted* kept = new Counted(&deaths);
  {
    CAutoDestroy<Counted> guard(kept);
    EXPECT_EQ(kept, guard.Release());
  }
  EXPECT_EQ(2, deaths);
  delete kept;

  Counted* none = nullptr;
  { CAutoDestroy<Counted> guard(none); }
  EXPECT_EQ(3, deaths);
}

TEST(MicroTimeTest, ValuesThatDoNotConvertGiveYearZeroOrZero) {
  ExplodedTime t;
  CMicroTime(-1).ExplodeUtc(&t);
  EXPECT_EQ(t.year, 0);
  CMicroTime(INT64_MAX).ExplodeLocal(&t);
  EXPECT_EQ(t.year, 0);
  EXPECT_EQ(CMicroTime(-1).LocalMidnight().Value(), 0);

  ExplodedTime april31 = CMicroTime::FromUnixSeconds(1434449100).ExplodeUtc();
  april31.month = 4;
  april31.dayOfMonth = 31;
  EXPECT_EQ(CMicroTime::FromLocalExploded(april31).Value(), 0);
}

TEST(MicroTimeTest, FromStringAddsTheEpochOffset) {
  ScopedTimeZone tz("UTC");
  CMicroTime t(5);
  EXPECT_FALSE(CMicroTime::FromString("", &t));
  EXPECT_FALSE(CMicroTime::FromString("31 Apr 2015 GMT", &t));
  EXPECT_EQ(t.Value(), 5);
  ASSERT_TRUE(CMicroTime::FromString("Tue, 16 Jun 2015 10:05:00 GMT", &t));
  EXPECT_EQ(t, CMicroTime::FromUnixSeconds(1434449100));
}

// A fake clock: the tick count and system time move only when the test says so.
std::atomic<uint32_t> gTick{0};
std::atomic<int64_t> gFileTime{0};
uint32_t FakeTick() {
  return gTick.load();
}
int64_t FakeFileTime() {
  return gFileTime.load();
}

class FakeClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static const MicroClockSource fake{&FakeFileTime, &FakeTick};
    SetMicroClockSource(&fake);
  }
  void TearDown() override { SetMicroClockSource(nullptr); }
};

TEST_F(FakeClockTest, TicksKeepIncreasingAcrossTheCounterWrap) {
  gTick = 0xFFFFFFF0u;
  const int64_t before = CMicroTicks::Now();
  gTick = 0x10;
  const int64_t after = CMicroTicks::Now();
  EXPECT_EQ(after - before, 0x20 * 1000);
  gTick = 0x20;
  EXPECT_EQ(CMicroTicks::Now() - after, 0x10 * 1000);
}

TEST_F(FakeClockTest, OnlyAStepAcrossTheTopCountsAsAWrap) {
  struct Step {
    uint32_t from;
    uint32_t to;
    int64_t moved;  // milliseconds
  } steps[] = {
      {0xFFFFFFF0u, 0x10u, 0x20},                 // across the top
      {0x90000001u, 0x10000000u, 0x7FFFFFFFLL},   // far across the top
      {1000, 990, -10},                           // set back a little
      {0x80000010u, 0x7FFFFFF0u, -0x20},          // back across the middle
      {0x10000000u, 0x00000001u, -0x0FFFFFFFLL},  // back a long way
      {5, 5, 0},
      {5, 0x7FFFFFFFu, 0x7FFFFFFALL},  // forward
  };
  for (const Step& s : steps) {
    static const MicroClockSource fake{&FakeFileTime, &FakeTick};
    SetMicroClockSource(&fake);  // forgets the last reading
    gTick = s.from;
    const int64_t before = CMicroTicks::Now();
    gTick = s.to;
    const int64_t after = CMicroTicks::Now();
    EXPECT_EQ(after - before, s.moved * 1000) << std::hex << s.from << " to " << s.to;
    // Time goes on from there without a further jump.
    gTick = s.to + 7;
    EXPECT_EQ(CMicroTicks::Now() - after, 7000) << std::hex << s.from << " to " << s.to;
  }
}

TEST_F(FakeClockTest, NowRefinesTheSystemTimeForUpToTwoMilliseconds) {
  const int64_t base = CMicroTime::FromUnixSeconds(1434449100).Value();
  gTick = 1000;
  gFileTime = base * 10;
  EXPECT_EQ(CMicroTime::Now().Value(), base);

  // The system time moves, but within 2 ms the tick counter refines the old reading.
  gFileTime = (base + 5 * kSecond) * 10;
  gTick = 1001;
  EXPECT_EQ(CMicroTime::Now().Value(), base + 1000);

  // At 2 ms the system time is read again.
  gTick = 1002;
  EXPECT_EQ(CMicroTime::Now().Value(), base + 5 * kSecond);
}

TEST(MicroTimeTest, NowFromManyThreadsStaysWithinTheSystemClock) {
  std::atomic<bool> bad{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&bad] {
      for (int k = 0; k < 5000; ++k) {
        struct timespec ts;
        clock_gettime(CLOCK_REALTIME, &ts);
        const int64_t before = CMicroTime::FromUnixSeconds(ts.tv_sec).Value() - kSecond;
        const int64_t now = CMicroTime::Now().Value();
        if (now < before || now > before + 3 * kSecond)
          bad = true;
      }
    });
  }
  for (std::thread& t : threads)
    t.join();
  EXPECT_FALSE(bad);
}

}  // namespace

// The toolkit's clocks read the host's clock, so a test's manual clock drives them.
namespace {
using MicroTimeOnHostClock = kelhost::HostFixture;

TEST_F(MicroTimeOnHostClock, NowFollowsTheManualClock) {
  SetMicroClockSource(nullptr);
  const CMicroTime before = CMicroTime::Now();
  const int64_t ticksBefore = CMicroTicks::Now();
  EXPECT_EQ(before.ToUnix100ns() / 10, kelhost::NowUnix100ns() / 10);
  kelhost::AdvanceClock(5000);
  EXPECT_EQ((CMicroTime::Now() - before).Value(), 5000 * 1000);
  EXPECT_EQ(CMicroTicks::Now() - ticksBefore, 5000 * 1000);
}
}  // namespace

// A plug-in holds a copy of the toolkit and may be unloaded: reading its clock must leave
// nothing behind once it is gone (LeakSanitizer watches, and is asked at once where it
// runs).
namespace {
TEST(MicroTimeInAPlugIn, UnloadingAModuleThatReadTheClockLeavesNoBlock) {
  for (int round = 0; round < 2; ++round) {
    void* module = dlopen(KEL_CLOCK_READER, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto* read = reinterpret_cast<int64_t (*)()>(dlsym(module, "ReadToolkitClockTicks"));
    ASSERT_NE(read, nullptr);
    EXPECT_GT(read(), 0);
    EXPECT_EQ(dlclose(module), 0);
  }
#ifdef __SANITIZE_ADDRESS__
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}
}  // namespace
