// list_characters over libraries of 1,000 and 5,000 characters. The rows
// are copies of imported realistic cards (each with a thumbnail of its
// own picture and a few translations), inserted directly to keep the
// set-up short.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>

#include "bench_support.h"
#include "library/library.h"
#include "models/time.h"
#include "card/card.h"
#include "db/db.h"
#include "models/json.h"

namespace vennic::bench {
namespace {

constexpr std::size_t kDistinctCards = 50;

// Builds a library by importing kDistinctCards cards and then adding copies until there are n
// rows. A smaller n adds no copies and removes nothing, so library_of(1) still holds all the
// imported cards.
std::unique_ptr<DataDir> library_of(std::size_t n) {
  auto data = std::make_unique<DataDir>();
  NoEvents events;
  (void)library::do_import(events, data->state(), realistic_cards(kDistinctCards));
  // One transaction spans all the inserts and saves a commit per row. With 50 imported cards and n
  // = 1000 that is 950 characters and 5,700 translations.
  auto conn = *db::open(data->state().data_paths.db_path);
  (void)conn.exec("BEGIN");
  std::vector<std::array<std::string, 4>> sources;  // raw_json, png_path, avatar_path, tags
  {
    // The block ends the SELECT before rows are added to the table it reads. The texts are kept in
    // sources because they are needed long after that.
    auto q = *conn.prepare("SELECT raw_json, png_path, avatar_path, tags FROM characters");
    while (*q.step()) sources.push_back({q.text(0), q.text(1), q.text(2), q.text(3)});
  }
  // Starts after the imported rows and goes round the sources: with 50 of them, row 50 copies
  // source 0, row 99 copies source 49 and row 100 copies source 0 again.
  for (std::size_t i = sources.size(); i < n; ++i) {
    const auto& src = sources[i % sources.size()];
    // Also bound as the hash below, so copies of one card still differ in that column.
    const std::string id = models::new_uuid();
    auto ins = *conn.prepare(
        "INSERT INTO characters (id, name, png_path, avatar_path, spec_version, raw_json, tags, nsfw, hash, "
        "created_at) VALUES (?1, ?2, ?3, ?4, 'V2', ?5, ?6, 0, ?7, ?8)");
    ins.bind(1, id).bind(2, "Copy " + std::to_string(i)).bind(3, src[1]).bind(4, src[2]).bind(5, src[0]);
    ins.bind(6, src[3]).bind(7, id).bind(8, models::now());
    (void)ins.run();
    // Two languages by three fields give six translations per copy. The imported originals get
    // none here.
    for (const char* lang : {"en", "de"}) {
      for (const char* field : {"name", "description", "first_mes"}) {
        auto t = *conn.prepare(
            "INSERT INTO translations (character_id, lang, field_path, text, model, updated_at) "
            "VALUES (?1, ?2, ?3, 'translated text', 'm', 't')");
        t.bind(1, id).bind(2, lang).bind(3, field);
        (void)t.run();
      }
    }
  }
  (void)conn.exec("COMMIT");
  return data;
}

void BM_ListCharacters(benchmark::State& s) {
  // The library calls this function again for each repetition. The static map builds each size
  // once, on first use, and keeps it until the process ends.
  static std::map<std::int64_t, std::unique_ptr<DataDir>> libraries;
  auto& lib = libraries[s.range(0)];
  if (!lib) lib = library_of(static_cast<std::size_t>(s.range(0)));
  for (auto _ : s) {
    auto list = library::list_characters(lib->state());
    // The exact count can be expected because both sizes registered below are larger than
    // kDistinctCards.
    if (!list || list->size() != static_cast<std::size_t>(s.range(0))) s.SkipWithError("list failed");
    benchmark::DoNotOptimize(list);
  }
}
// The answer's text as the command writes it, summary by summary.
void BM_ListCharactersText(benchmark::State& s) {
  // Separate from the map in BM_ListCharacters, so running both benchmarks builds each size twice.
  static std::map<std::int64_t, std::unique_ptr<DataDir>> libraries;
  auto& lib = libraries[s.range(0)];
  if (!lib) lib = library_of(static_cast<std::size_t>(s.range(0)));
  for (auto _ : s) {
    auto text = library::list_characters_text(lib->state());
    if (!text) s.SkipWithError("list failed");
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_ListCharactersText)
    ->Arg(1000)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The parts of one summary, on one realistic row.
struct OneRow {
  // Kept as a member so that the data directory, and with it the file at avatar_path, still exists
  // while the benchmarks read it. Declared first because the constructor body opens its database.
  std::unique_ptr<DataDir> lib = library_of(1);
  std::string raw_json, avatar_path, id;
  OneRow() {
    auto conn = *db::open(lib->state().data_paths.db_path);
    // No order is asked for, so this is whichever row comes first. It is an imported card, since
    // library_of(1) makes no copies.
    auto q = *conn.prepare("SELECT raw_json, avatar_path, id FROM characters");
    (void)q.step();
    raw_json = q.text(0);
    avatar_path = q.text(1);
    id = q.text(2);
  }
};
OneRow& one_row() {
  // Built on first use and shared by the four part benchmarks, so the import is paid for once.
  static OneRow row;
  return row;
}
void BM_PartParseCardJson(benchmark::State& s) {
  const std::string& raw = one_row().raw_json;  // set-up outside the timed loop
  for (auto _ : s) benchmark::DoNotOptimize(json::parse_strict(raw));
}
void BM_PartCardView(benchmark::State& s) {
  // Parsed once before the loop, so that the view is timed without the parser.
  const auto card = *json::parse_strict(one_row().raw_json);
  for (auto _ : s) benchmark::DoNotOptimize(card::view_from_raw(card));
}
void BM_PartThumbnailDataUrl(benchmark::State& s) {
  const std::string& path = one_row().avatar_path;
  for (auto _ : s) benchmark::DoNotOptimize(library::data_url(path));
}
void BM_PartWholeSummary(benchmark::State& s) {
  // One connection serves all iterations, so the cost of opening the database stays out of the
  // figure.
  auto conn = *db::open(one_row().lib->state().data_paths.db_path);
  for (auto _ : s) benchmark::DoNotOptimize(library::character_summary(conn, one_row().id));
}
BENCHMARK(BM_PartParseCardJson)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PartCardView)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PartThumbnailDataUrl)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PartWholeSummary)->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_ListCharacters)
    ->Arg(1000)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace vennic::bench

BENCHMARK_MAIN();
