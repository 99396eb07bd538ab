// Pairs a measured operation with its plain baseline and reports the ratio.
//
// Each benchmark pair registers two functions under one name: "<name>/project" and
// "<name>/baseline" (arguments may follow, as "<name>/project/100"). After both ran,
// Finalize() prints
//
//   ratio <name> R x [LOW-HIGH] <time>
//
// where R is the project's median time per iteration divided by the baseline's, the
// medians taken over the repetitions (--benchmark_repetitions), and LOW and HIGH the
// smallest and largest ratio any repetition of the one side gives against any of the
// other (shown when both sides ran more than once). <time> names the time compared,
// which each benchmark chooses by its registration:
//  - "cpu": the bench thread's CPU time (the default), for work done on that thread
//    alone; other programs on a shared core do not count.
//  - "process-cpu": the CPU time of every thread of the process
//    (MeasureProcessCPUTime()), for work that the project's own threads do (a host
//    loop, the push SDK's worker and readers, an embedded server).
//  - "real": wall-clock time (UseRealTime() without process CPU time), left for work
//    done in other processes (a peer program, a browser, an X server); run such
//    programs pinned to one core (taskset -c N) so that no other core works for them.
// The two sides of a pair are compared on their own times; when they chose different
// times both are named ("process-cpu/cpu"), a mismatch to be fixed in the benchmark.
//
// Rates (items and bytes per second) are Google Benchmark's own: per the same time
// the benchmark chose (real time when it uses real time, else its CPU time).
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kelbench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Plain text, so each ratio line stands on its own.
  RatioReporter() : ConsoleReporter(OO_None) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred)
        continue;
      if (run.run_type == Run::RT_Iteration) {
        if (run.iterations > 0)
          Note(run);
      } else if (run.aggregate_name == "median" && run.aggregate_unit == benchmark::kTime) {
        // Only the aggregates are reported: the median stands for the repetitions.
        std::string key;
        bool project = false;
        if (PairKey(run, &key, &project) && (project ? project_ : baseline_)[key].times.empty())
          Note(run);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& entry : project_) {
      auto base = baseline_.find(entry.first);
      if (base == baseline_.end())
        continue;
      const Side& project = entry.second;
      const Side& baseline = base->second;
      const double p = Median(project.times);
      const double b = Median(baseline.times);
      if (p <= 0 || b <= 0)
        continue;
      std::string range;
      if (project.times.size() > 1 && baseline.times.size() > 1) {
        const auto [pLow, pHigh] = std::minmax_element(project.times.begin(), project.times.end());
        const auto [bLow, bHigh] =
            std::minmax_element(baseline.times.begin(), baseline.times.end());
        char text[64];
        std::snprintf(text, sizeof(text), " [%.2f-%.2f]", *pLow / *bHigh, *pHigh / *bLow);
        range = text;
      }
      const std::string time =
          project.time == baseline.time ? project.time : project.time + "/" + baseline.time;
      std::printf("ratio %-48s %6.2fx%s %s\n", entry.first.c_str(), p / b, range.c_str(),
                  time.c_str());
    }
    std::fflush(stdout);
  }

 private:
  // One side of a pair: its time per iteration in each repetition, and which time.
  struct Side {
    std::vector<double> times;
    std::string time;
  };

  static double Median(std::vector<double> values) {
    if (values.empty())
      return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
  }

  // "<name>/project/<args>" -> ("<name>/<args>", project?); false when neither role.
  static bool PairKey(const Run& run, std::string* key, bool* project) {
    const std::string& name = run.run_name.function_name;
    for (const char* role : {"/project", "/baseline"}) {
      const size_t length = std::char_traits<char>::length(role);
      const size_t at = name.find(role);
      if (at == std::string::npos)
        continue;
      *key = name.substr(0, at) + name.substr(at + length);
      if (!run.run_name.args.empty())
        *key += "/" + run.run_name.args;
      if (!run.run_name.threads.empty())
        *key += "/" + run.run_name.threads;
      *project = role[1] == 'p';
      return true;
    }
    return false;
  }

  // The time a benchmark chose, from its name's time part ("process_time",
  // "real_time", "manual_time", or both of the first and one of the others).
  static std::string TimeOf(const Run& run) {
    const std::string& type = run.run_name.time_type;
    if (type.find("process_time") != std::string::npos)
      return "process-cpu";
    if (type.find("real_time") != std::string::npos ||
        type.find("manual_time") != std::string::npos)
      return "real";
    return "cpu";
  }

  void Note(const Run& run) {
    std::string key;
    bool project = false;
    if (!PairKey(run, &key, &project))
      return;
    Side& side = (project ? project_ : baseline_)[key];
    side.time = TimeOf(run);
    side.times.push_back(side.time == "real" ? run.GetAdjustedRealTime()
                                             : run.GetAdjustedCPUTime());
  }

  std::map<std::string, Side> project_;
  std::map<std::string, Side> baseline_;
};

}  // namespace kelbench
