// The common main of the benchmark programs: runs every registered benchmark and
// prints, for each pair "<name>/project" and "<name>/baseline", the ratio of their
// times per iteration.
#include <benchmark/benchmark.h>

#include "bench/Ratio.h"

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  kelbench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
