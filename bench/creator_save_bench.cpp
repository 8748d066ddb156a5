// save_generated_character of a 768 x 1024 JPEG, the picture the creator's
// crop dialog sends: Base64 decode, JPEG decode, PNG encode, card chunks,
// the temporary file and the library import (file, thumbnail, row). It runs
// on the command thread, so every other quick command waits for it: the
// target is a median under 150 ms. Each iteration saves another name, so
// no save is answered as a duplicate.
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "creator/save.h"
#include "image/image.h"
#include "models/base64.h"

namespace {

using namespace vennic;

std::string photo_data_url() {
  // A photo-like picture: smooth gradients with some texture, so the JPEG
  // and the PNG have realistic sizes.
  image::Image img{768, 1024, 3, image::Bytes(768u * 1024u * 3u)};
  std::uint32_t noise = 12345;
  for (std::uint32_t y = 0; y < img.height; ++y)
    for (std::uint32_t x = 0; x < img.width; ++x) {
      noise = noise * 1103515245u + 12345u;
      const auto n = static_cast<int>((noise >> 16) % 24);
      std::uint8_t* p = &img.pixels[(static_cast<std::size_t>(y) * img.width + x) * 3];
      p[0] = static_cast<std::uint8_t>((x * 255 / img.width + n) % 256);
      p[1] = static_cast<std::uint8_t>((y * 255 / img.height + n) % 256);
      p[2] = static_cast<std::uint8_t>(((x + y) * 127 / (img.width + img.height) + 64 + n) % 256);
    }
  auto jpeg = image::encode_jpeg(img, 88);
  return "data:image/jpeg;base64," + base64::encode(std::string(jpeg->begin(), jpeg->end()));
}

void BM_SaveGeneratedCharacter768x1024(benchmark::State& state) {
  bench::DataDir dir;
  bench::NoEvents events;
  creator::SaveCharacterRequest req;
  req.age = 25;
  req.gender = "female";
  req.image = photo_data_url();
  req.description = std::string(3000, 'a');
  req.personality = "Смешливая, упрямая, любит ночные смены.";
  req.scenario = "Ночная кофейня у вокзала.";
  req.first_mes = "*Она поднимает взгляд от кофемашины.*\n\n— «Опять вы?»";
  req.alternate_greetings = {"Второе начало", "Третье начало", "Четвёртое начало"};
  req.tags = {"бариста", "романтика", "ночь"};
  std::size_t n = 0;
  for (auto _ : state) {
    req.name = "Ника " + std::to_string(++n);
    auto r = creator::save_generated_character(events, dir.state(), req);
    if (!r) state.SkipWithError(r.error().c_str());
    benchmark::DoNotOptimize(r);
  }
  state.counters["image_text_bytes"] = static_cast<double>(req.image.size());
}
BENCHMARK(BM_SaveGeneratedCharacter768x1024)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

// The picture steps alone (decode the JPEG, encode the PNG fast), to tell them
// from the import's share.
void BM_PictureToPng768x1024(benchmark::State& state) {
  const std::string url = photo_data_url();
  const auto bytes =
      base64::decode(url.substr(url.find(',') + 1), base64::Alphabet::kStandard, base64::Padding::kRequired);
  const image::ByteView view(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
  for (auto _ : state) {
    auto img = image::decode(view);
    auto png = image::encode_png_fast(*img);
    benchmark::DoNotOptimize(png);
  }
}
BENCHMARK(BM_PictureToPng768x1024)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
