// Parsing a date text without a zone (local time), against a plain strptime and mktime
// of the same text with the zone loaded once.
//
// Two settings: the machine's own zone (TZ unset, as a deployed client runs; the
// baseline names the same zone file in TZ so that the C library loads it once), and a
// named zone with daylight saving set in TZ for both.
#include <stdlib.h>
#include <time.h>

#include <cstdint>

#include "bench/Ratio.h"
#include "toolkit/MicroTime.h"

namespace {

const char kText[] = "16 Jun 2015 10:05:00";

// Sets TZ (null: unsets it) for one benchmark's run.
class ZoneForRun {
 public:
  explicit ZoneForRun(const char* zone) {
    if (zone)
      setenv("TZ", zone, 1);
    else
      unsetenv("TZ");
    tzset();
  }
  ~ZoneForRun() {
    unsetenv("TZ");
    tzset();
  }
};

void Project(benchmark::State& state, const char* zone) {
  ZoneForRun tz(zone);
  for (auto _ : state) {
    int64_t out = 0;
    if (ParseDateString(kText, &out) != 0)
      state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(out);
  }
}

void Baseline(benchmark::State& state, const char* zone) {
  ZoneForRun tz(zone);
  for (auto _ : state) {
    struct tm fields {};
    strptime(kText, "%d %b %Y %H:%M:%S", &fields);
    fields.tm_isdst = -1;
    int64_t out = static_cast<int64_t>(mktime(&fields)) * 1000000;
    benchmark::DoNotOptimize(out);
  }
}

BENCHMARK_CAPTURE(Project, system, nullptr)->Name("ParseDateNoZone/project");
BENCHMARK_CAPTURE(Baseline, system, ":/etc/localtime")->Name("ParseDateNoZone/baseline");
BENCHMARK_CAPTURE(Project, berlin, "Europe/Berlin")->Name("ParseDateNoZoneBerlin/project");
BENCHMARK_CAPTURE(Baseline, berlin, "Europe/Berlin")->Name("ParseDateNoZoneBerlin/baseline");

}  // namespace
