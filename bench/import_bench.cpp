// Importing realistic card files: the whole 1,000-card list, and the steps
// of one import on their own to show where the time goes.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench_support.h"
#include "library/library.h"
#include "platform/files.h"
#include "image/image.h"
#include "png/png.h"

namespace vennic::bench {
namespace {

// Measures do_import over the whole list. Each iteration starts from a new DataDir, so no pass
// meets cards that an earlier pass stored.
void BM_Import1000Cards(benchmark::State& s) {
  const auto files = realistic_cards(1000);
  NoEvents events;
  for (auto _ : s) {
    // Creating and removing the data directory is not part of the import.
    s.PauseTiming();
    auto data = std::make_unique<DataDir>();
    s.ResumeTiming();
    // Kept in a variable so that the outcomes can be checked once the clock is stopped. One failed
    // card is enough to mark the run as an error.
    auto outcomes = library::do_import(events, data->state(), files);
    s.PauseTiming();
    for (const auto& o : outcomes)
      if (o.error) s.SkipWithError(o.error->c_str());
    // Reset by hand while the clock is paused. Left to the end of the scope, the removal would run
    // after ResumeTiming and be counted.
    data.reset();
    s.ResumeTiming();
  }
  // Counts cards, not passes: one iteration over 1,000 files gives 1,000 items, from which the
  // library reports cards per second.
  s.SetItemsProcessed(static_cast<std::int64_t>(s.iterations() * files.size()));
}
BENCHMARK(BM_Import1000Cards)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);

// The steps of one import, on one realistic file.
const platform::FileBytes& one_card() {
  // Read on the first call and kept until the process ends, so later calls hand out the same bytes
  // without touching the disk.
  static const platform::FileBytes bytes = *platform::read_file(realistic_cards(1)[0]);
  return bytes;
}

void BM_StepReadFile(benchmark::State& s) {
  const auto path = realistic_cards(1)[0];
  for (auto _ : s) benchmark::DoNotOptimize(platform::read_file(path));
}
void BM_StepChunksAndCard(benchmark::State& s) {
  for (auto _ : s) {
    auto chunks = png::read_chunks(one_card());
    // Only tEXt chunks are decoded. The other chunks cost this step no more than their share of
    // read_chunks.
    for (const auto& c : *chunks)
      if (c.type == png::kTypeText) benchmark::DoNotOptimize(png::b64_json(*png::chunk_text(c)));
  }
}
void BM_StepSha256(benchmark::State& s) {
  for (auto _ : s) benchmark::DoNotOptimize(library::sha256_hex(one_card()));
}
void BM_StepDecodePng(benchmark::State& s) {
  for (auto _ : s) benchmark::DoNotOptimize(image::decode(one_card()));
}
void BM_StepResample(benchmark::State& s) {
  // Decoded before the loop, so that only the resampling is timed.
  const auto img = *image::decode(one_card());
  const auto size = image::fit_within({img.width, img.height}, {420, 560});
  for (auto _ : s) benchmark::DoNotOptimize(image::resample(img, size));
}
void BM_StepEncodeJpeg(benchmark::State& s) {
  const auto img = *image::decode(one_card());
  // Both the decode and the resampling happen before the loop, which leaves only the JPEG encoder
  // in the timing.
  const auto thumb = image::resample(img, image::fit_within({img.width, img.height}, {420, 560}));
  for (auto _ : s) benchmark::DoNotOptimize(image::encode_jpeg(thumb, 84));
}
void BM_StepWriteCardFile(benchmark::State& s) {
  DataDir data;
  // One fixed target: the first pass creates the file and later passes replace it.
  const std::string dest = data.state().data_paths.avatars_dir + "/x.png";
  for (auto _ : s) benchmark::DoNotOptimize(platform::write_file_replacing(dest, one_card()));
}
BENCHMARK(BM_StepReadFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StepChunksAndCard)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StepSha256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StepDecodePng)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StepResample)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StepEncodeJpeg)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StepWriteCardFile)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vennic::bench

BENCHMARK_MAIN();
