// Pairs a measured operation with its plain baseline and reports the ratio.
//
// Each benchmark pair registers two functions under one name: "<name>/project" and
// "<name>/baseline". After both ran, ReportRatios() (called from the program's
// main through the reporter below) prints "<name>: ratio R" where R is the project
// time per iteration divided by the baseline's.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace kelbench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Plain text, so each ratio line stands on its own.
  RatioReporter() : ConsoleReporter(OO_None) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.iterations == 0)
        continue;
      std::string name = run.benchmark_name();
      double perIteration = run.GetAdjustedRealTime();
      size_t slash = name.find("/project");
      if (slash != std::string::npos)
        project_[name.substr(0, slash) + name.substr(slash + 8)] = perIteration;
      slash = name.find("/baseline");
      if (slash != std::string::npos)
        baseline_[name.substr(0, slash) + name.substr(slash + 9)] = perIteration;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& entry : project_) {
      auto base = baseline_.find(entry.first);
      if (base == baseline_.end() || base->second <= 0)
        continue;
      std::printf("ratio %-48s %6.2fx\n", entry.first.c_str(), entry.second / base->second);
    }
  }

 private:
  std::map<std::string, double> project_;
  std::map<std::string, double> baseline_;
};

}  // namespace kelbench
