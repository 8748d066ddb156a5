// Replacing a character's picture (decode, PNG re-encode, fresh card chunks,
// card file, thumbnail, row) with large files, as the command thread runs
// it. Targets: a 24-megapixel photo (7 MB JPEG) in under 2 s, a small JPEG
// of smooth colour (1.6 MB) that is 10000 x 10000 (100 megapixels) in a few
// seconds. The counter
// peak_rss_MB is the process's peak so far (run one case alone with
// --benchmark_filter to read it per case).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <random>

#include "bench_support.h"
#include "image/image.h"
#include "library/library.h"

namespace vennic::bench {
namespace {

// A photo-like picture: smooth colour fields with fine grain, which JPEG
// compresses as it does a camera's picture.
image::Image photo(std::uint32_t width, std::uint32_t height, int grain) {
  image::Image img{width, height, 3, image::Bytes(std::size_t{width} * height * 3)};
  std::mt19937 rng(7);
  std::uint8_t* p = img.pixels.data();
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const int noise = grain > 0 ? static_cast<int>(rng() % static_cast<unsigned>(2 * grain + 1)) - grain : 0;
      const int r = static_cast<int>(x * 255 / width) + noise;
      const int g = static_cast<int>(y * 255 / height) + noise;
      const int b = static_cast<int>((x + y) * 127 / (width + height)) + 64 + noise;
      *p++ = static_cast<std::uint8_t>(std::clamp(r, 0, 255));
      *p++ = static_cast<std::uint8_t>(std::clamp(g, 0, 255));
      *p++ = static_cast<std::uint8_t>(std::clamp(b, 0, 255));
    }
  }
  return img;
}

double peak_rss_mb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

void replace(benchmark::State& s, const image::Bytes& jpeg) {
  DataDir data;
  NoEvents events;
  const auto demo = library::import_demo_card(events, data.state());
  if (!demo) {
    s.SkipWithError(demo.error().c_str());
    return;
  }
  const std::string id = demo->id;
  for (auto _ : s) {
    auto r = library::replace_character_image_bytes(data.state(), id, jpeg);
    if (!r) s.SkipWithError(r.error().c_str());
  }
  s.counters["file_MB"] = static_cast<double>(jpeg.size()) / 1e6;
  s.counters["peak_rss_MB"] = peak_rss_mb();
}

void BM_ReplacePicture24MpPhoto(benchmark::State& s) {
  static const image::Bytes jpeg = *image::encode_jpeg(photo(6000, 4000, 12), 90);
  replace(s, jpeg);
}
BENCHMARK(BM_ReplacePicture24MpPhoto)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_ReplacePicture100MpDeclared(benchmark::State& s) {
  static const image::Bytes jpeg = *image::encode_jpeg(photo(10000, 10000, 0), 50);
  replace(s, jpeg);
}
BENCHMARK(BM_ReplacePicture100MpDeclared)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace vennic::bench

BENCHMARK_MAIN();
