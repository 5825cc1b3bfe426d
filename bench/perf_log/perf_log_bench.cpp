// What a perf::Log call costs on the caller's thread: with the log off it must be one flag
// test; with the log on, formatting into stack buffers and one queue push.
//   build/bin/bench_perf_log            (log off)
//   PELLAVO_PERFLOG=1 XDG_DATA_HOME=$(mktemp -d) build/bin/bench_perf_log --benchmark_filter=On
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "core/base/perf_log.h"

namespace {

void BM_LogOff(benchmark::State& state) {
  for (auto _ : state) {
    perf::Log("nav", "navigate idx=%d epoch=%llu", 42, 7ull);
  }
}
BENCHMARK(BM_LogOff);

void BM_FlagTestOnly(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(perf::IsActive());
}
BENCHMARK(BM_FlagTestOnly);

void BM_LogOn(benchmark::State& state) {
  for (auto _ : state) {
    perf::Log("nav", "navigate idx=%d epoch=%llu", 42, 7ull);
  }
}
BENCHMARK(BM_LogOn);

}  // namespace

int main(int argc, char** argv) {
  perf::BeginSession();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  perf::EndSession();
  return 0;
}
