// Hostile card files through the real import (read, chunks, card search,
// error text), each answered with "no card found". Both must answer in well
// under a second:
//  - inflate bombs: compressed "ccv3" chunks of 63 MiB of text each, ten in
//    a 0.64 MB file and two hundred in 12.8 MB (one inflate budget per file
//    bounds the work whatever the count);
//  - 200,000 distinct keywords in about 4 MB of tEXt chunks without a card
//    (the list of keywords found is built in linear time).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include <zlib.h>

#include "bench_support.h"
#include "library/library.h"
#include "platform/files.h"
#include "png/png.h"

namespace vennic::bench {
namespace {

png::ChunkType type(const char (&four)[5]) { return {four[0], four[1], four[2], four[3]}; }

void append_chunk(png::Bytes& out, const png::ChunkType& t, const png::Bytes& data) { png::write_chunk(out, t, data); }

// Signature, a 1x1 RGB header, the extra chunks, a valid IDAT, IEND.
std::string write_png(const std::string& dir, const std::string& name, const std::vector<png::Chunk>& extra) {
  png::Bytes out{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  append_chunk(out, type("IHDR"), {0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0});
  for (const auto& c : extra) append_chunk(out, c.type, c.data);
  append_chunk(out, type("IDAT"), {0x78, 0x9c, 0x63, 0x60, 0x60, 0x60, 0x00, 0x00, 0x00, 0x04, 0x00, 0x01});
  append_chunk(out, type("IEND"), {});
  const std::string path = dir + "/" + name;
  if (!platform::write_file_replacing(path, out)) std::abort();
  return path;
}

// A zTXt "ccv3" chunk whose text is `inflated` bytes of Base64 letters: a
// valid Base64 text that decodes to bytes that are no JSON.
png::Chunk inflate_bomb(std::size_t inflated) {
  const std::string text(inflated, 'A');
  uLongf size = compressBound(text.size());
  png::Bytes z(size);
  if (compress2(z.data(), &size, reinterpret_cast<const Bytef*>(text.data()), text.size(), 9) != Z_OK) std::abort();
  z.resize(size);
  png::Chunk c{type("zTXt"), {'c', 'c', 'v', '3', 0, 0}};
  c.data.insert(c.data.end(), z.begin(), z.end());
  return c;
}

void run_import(benchmark::State& s, const DataDir& data, const std::string& path) {
  for (auto _ : s) {
    auto r = library::import_one(data.state(), path);
    if (r) s.SkipWithError("a hostile file imported");
    benchmark::DoNotOptimize(r);
  }
}

void BM_ImportInflateBombs(benchmark::State& s) {
  const auto count = static_cast<std::size_t>(s.range(0));
  DataDir data;
  const std::vector<png::Chunk> chunks(count, inflate_bomb(63u << 20));
  const std::string path = write_png(data.state().data_paths.data_dir, "bombs.png", chunks);
  s.counters["file_MB"] = static_cast<double>(platform::read_file(path)->size()) / 1e6;
  run_import(s, data, path);
}
BENCHMARK(BM_ImportInflateBombs)
    ->Arg(10)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_ImportManyKeywords(benchmark::State& s) {
  DataDir data;
  std::vector<png::Chunk> chunks;
  chunks.reserve(200'000);
  char keyword[16];
  for (int i = 0; i < 200'000; ++i) {
    std::snprintf(keyword, sizeof keyword, "k%06d", i);
    png::Chunk c{type("tEXt"), {}};
    c.data.assign(keyword, keyword + 7);
    c.data.insert(c.data.end(), {0, 'v', 'a', 'l', 'u', 'e'});
    chunks.push_back(std::move(c));
  }
  const std::string path = write_png(data.state().data_paths.data_dir, "keywords.png", chunks);
  s.counters["file_MB"] = static_cast<double>(platform::read_file(path)->size()) / 1e6;
  run_import(s, data, path);
}
BENCHMARK(BM_ImportManyKeywords)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace vennic::bench

BENCHMARK_MAIN();
