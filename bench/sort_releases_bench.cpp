// Sorting a release history of 10,000 entries that mixes valid versions
// (with pre-release and build parts) and invalid texts, as sort_releases
// does for release_history. Target: well under a second.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "update/update.h"

namespace vennic::bench {
namespace {

std::vector<update::ReleaseEntry> mixed_history(std::size_t n) {
  std::mt19937 rng(42);
  const char* pre[] = {"", "-alpha", "-beta.2", "-rc.1", "-rc.11"};
  const char* build[] = {"", "+1", "+007", "+exp.sha.5114f85"};
  const char* invalid[] = {"next", "1.2", "V2.0.0", "01.0.0", "", "soon"};
  std::vector<update::ReleaseEntry> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    update::ReleaseEntry e;
    if (rng() % 10 == 0) {
      e.version = invalid[rng() % std::size(invalid)];
    } else {
      e.version = (rng() % 3 == 0 ? "v" : "") + std::to_string(rng() % 3) + "." + std::to_string(rng() % 40) + "." +
                  std::to_string(rng() % 60) + pre[rng() % std::size(pre)] + build[rng() % std::size(build)];
    }
    e.title = "Release " + std::to_string(i);
    e.notes = {"Fixed a thing", "Added another thing"};
    out.push_back(std::move(e));
  }
  return out;
}

void BM_SortReleases(benchmark::State& s) {
  const auto input = mixed_history(static_cast<std::size_t>(s.range(0)));
  for (auto _ : s) {
    s.PauseTiming();
    auto entries = input;
    s.ResumeTiming();
    update::sort_releases(entries);
    benchmark::DoNotOptimize(entries.data());
  }
}
BENCHMARK(BM_SortReleases)->Arg(10000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace vennic::bench

BENCHMARK_MAIN();
