// Pairs a measured operation with its plain baseline and reports the ratio.
//
// Each benchmark pair registers two functions under one name: "<name>/project" and
// "<name>/baseline" (arguments may follow, as "<name>/project/100"). After both ran,
// Finalize() prints "ratio <name> R" where R is the project's median real time per
// iteration divided by the baseline's, the medians taken over the repetitions
// (--benchmark_repetitions). Real time, because much of the project's work runs on
// threads other than the bench thread; run the programs pinned to one core
// (taskset -c N) so that real time is the time of every thread involved.
//
// Rates (items and bytes per second) are reported from real time as well: Google
// Benchmark divides them by the bench thread's CPU time unless a benchmark asks for
// real time, which overstates every operation whose work runs on another thread.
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
    std::vector<Run> shown(runs);
    for (Run& run : shown) {
      if (run.error_occurred)
        continue;
      if (run.run_type == Run::RT_Iteration)
        OnIteration(run);
      else
        OnAggregate(run);
    }
    ConsoleReporter::ReportRuns(shown);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& entry : project_) {
      auto base = baseline_.find(entry.first);
      if (base == baseline_.end())
        continue;
      const double project = Median(entry.second);
      const double baseline = Median(base->second);
      if (project <= 0 || baseline <= 0)
        continue;
      std::printf("ratio %-48s %6.2fx\n", entry.first.c_str(), project / baseline);
    }
  }

 private:
  using Samples = std::map<std::string, std::vector<double>>;
  using Instance = std::pair<int64_t, int64_t>;  // family, instance within the family

  // The rates of one repetition, from real time, kept for the aggregates.
  struct Repetitions {
    const std::vector<benchmark::internal::Statistics>* statistics = nullptr;
    std::map<std::string, std::vector<double>> rates;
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

  static bool MeasuredOnCpu(const Run& run) { return run.run_name.time_type.empty(); }

  void OnIteration(Run& run) {
    if (run.iterations == 0)
      return;
    Repetitions& repetitions = instances_[{run.family_index, run.per_family_instance_index}];
    repetitions.statistics = run.statistics;
    for (auto& counter : run.counters) {
      if (!(counter.second.flags & benchmark::Counter::kIsRate))
        continue;
      if (MeasuredOnCpu(run) && run.real_accumulated_time > 0)
        counter.second.value *= run.cpu_accumulated_time / run.real_accumulated_time;
      repetitions.rates[counter.first].push_back(counter.second.value);
    }
    std::string key;
    bool project = false;
    if (PairKey(run, &key, &project))
      (project ? project_ : baseline_)[key].push_back(run.GetAdjustedRealTime());
  }

  // Aggregates of rates are taken again over the rates from real time. When only the
  // aggregates are reported, the median aggregate stands for the repetitions.
  void OnAggregate(Run& run) {
    auto found = instances_.find({run.family_index, run.per_family_instance_index});
    if (found == instances_.end() || !found->second.statistics) {
      if (run.aggregate_name != "median" || run.aggregate_unit != benchmark::kTime)
        return;
      for (auto& counter : run.counters) {
        if ((counter.second.flags & benchmark::Counter::kIsRate) && MeasuredOnCpu(run) &&
            run.real_accumulated_time > 0)
          counter.second.value *= run.cpu_accumulated_time / run.real_accumulated_time;
      }
      std::string key;
      bool project = false;
      if (PairKey(run, &key, &project))
        (project ? project_ : baseline_)[key].push_back(run.GetAdjustedRealTime());
      return;
    }
    const benchmark::internal::Statistics* statistic = nullptr;
    for (const auto& candidate : *found->second.statistics) {
      if (candidate.name_ == run.aggregate_name)
        statistic = &candidate;
    }
    if (!statistic)
      return;
    for (auto& counter : run.counters) {
      auto rates = found->second.rates.find(counter.first);
      if (rates != found->second.rates.end() && !rates->second.empty())
        counter.second.value = statistic->compute_(rates->second);
    }
  }

  Samples project_;
  Samples baseline_;
  std::map<Instance, Repetitions> instances_;
};

}  // namespace kelbench
