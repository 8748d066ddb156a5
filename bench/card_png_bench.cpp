// Throughput of the card PNG codec on a 5 MB picture: reading the card out
// of it (chunks, text, Base64, JSON) and rewriting it with a fresh pair.
// Bytes processed are the input file's size, so the rate reads as MB/s.
#include <random>

#include <benchmark/benchmark.h>

#include "card/card.h"
#include "models/base64.h"
#include "png/png.h"
#include "png_builder.h"

namespace {

using namespace vennic;

std::string prose(std::mt19937& rng, std::size_t bytes) {
  static const char* const kWords[] = {"amber",  "ancient",  "lantern", "river",  "шторм", "маяк",  "silent",
                                       "velvet", "twilight", "зима",    "wander", "ember", "stone", "心"};
  std::string out;
  while (out.size() < bytes) {
    out += kWords[rng() % std::size(kWords)];
    out += rng() % 9 == 0 ? ".\n" : " ";
  }
  return out;
}

json::Json realistic_card(std::mt19937& rng) {
  json::Json entries = json::Json::array();
  for (int e = 0; e < 10; ++e)
    entries.push_back({{"keys", {"key" + std::to_string(e), "alt"}},
                       {"content", prose(rng, 300)},
                       {"enabled", true},
                       {"insertion_order", 100 + e},
                       {"extensions", json::Json::object()}});
  return {{"spec", "chara_card_v2"},
          {"spec_version", "2.0"},
          {"data",
           {{"name", "Bench"},
            {"description", prose(rng, 6000)},
            {"personality", prose(rng, 800)},
            {"scenario", prose(rng, 1500)},
            {"first_mes", prose(rng, 2000)},
            {"mes_example", prose(rng, 3000)},
            {"alternate_greetings", {prose(rng, 1500), prose(rng, 1500)}},
            {"tags", {"fantasy", "female"}},
            {"extensions", {{"talkativeness", "0.5"}}},
            {"character_book", {{"entries", entries}}}}}};
}

// About 5 MB: IHDR, 8 KiB IDAT chunks of noise (as encoders split image
// data), the card in a tEXt chunk before IEND, as SillyTavern places it.
struct Fixture {
  png::Bytes file;
  json::Json card;
};

const Fixture& fixture() {
  static const Fixture f = [] {
    std::mt19937 rng(42);
    Fixture out;
    out.card = realistic_card(rng);
    std::vector<png::Chunk> chunks{testing::ihdr_chunk()};
    std::size_t total = 0;
    while (total < 5'000'000) {
      png::Bytes noise(8192);
      for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
      total += noise.size() + 12;
      chunks.push_back({testing::type_of("IDAT"), std::move(noise)});
    }
    chunks.push_back(testing::text_chunk("chara", base64::encode(out.card.dump())));
    chunks.push_back(testing::iend_chunk());
    out.file = testing::make_png(chunks);
    return out;
  }();
  return f;
}

void BM_ReadCard(benchmark::State& state) {
  const auto& f = fixture();
  for (auto _ : state) {
    auto cards = testing::card_chunks(f.file);
    if (cards.size() != 1 || cards[0].second != f.card) state.SkipWithError("card not read back");
    benchmark::DoNotOptimize(cards);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.file.size()));
}
BENCHMARK(BM_ReadCard)->Unit(benchmark::kMillisecond);

void BM_EmbedCards(benchmark::State& state) {
  const auto& f = fixture();
  const auto pair = card::export_pair(f.card, card::view_from_raw(f.card));
  for (auto _ : state) {
    auto out = png::embed_cards(f.file, pair.v3, pair.v2);
    if (!out) state.SkipWithError(out.error().c_str());
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.file.size()));
}
BENCHMARK(BM_EmbedCards)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
