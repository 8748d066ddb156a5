// The creator's reading of model answers: parse_json (the stretch between
// the braces, the strict parse, the record table) on a 25 KB final-character
// answer wrapped in a code fence, and on a personality answer of the same
// size. Bytes processed are the answer's size.
#include <random>

#include <benchmark/benchmark.h>

#include "creator/request.h"

namespace {

using namespace vennic;

// Adds random words until at least the given number of bytes is reached, so the result can
// overshoot by one word and its separator. The size counts UTF-8 bytes, not letters: a Cyrillic
// letter takes two. No word contains a brace or a double quote, so the text cannot disturb the
// search for the JSON object around it.
std::string prose(std::mt19937& rng, std::size_t bytes) {
  static const char* const kWords[] = {"она",   "улыбается", "*тихо*", "«Привет»",    "кофейня", "ночь",
                                       "дождь", "смотрит",   "в окно", "— Ты пришёл", "и",       "снова"};
  std::string out;
  while (out.size() < bytes) {
    out += kWords[rng() % std::size(kWords)];
    out += rng() % 11 == 0 ? ".\n\n" : " ";
  }
  return out;
}

// The prose adds up to 4 x 4000 + 4000 + 2500 + 2000 = 24,500 bytes, and keys, titles and escaped
// line breaks bring it to about 25 KB. The fixed seed gives the same answer in every run, which
// keeps results comparable.
std::string final_answer() {
  std::mt19937 rng(7);
  json::Json openings = json::Json::array();
  for (int i = 0; i < 4; ++i)
    openings.push_back({{"title", "Этап " + std::to_string(i + 1)}, {"text", prose(rng, 4000)}});
  json::Json doc = {{"description", prose(rng, 4000)},
                    {"personality", prose(rng, 2500)},
                    {"scenario", prose(rng, 2000)},
                    {"openings", openings},
                    {"tags", {"бариста", "романтика", "ночь", "NSFW", "взрослая"}}};
  // Text before and after the fence means the answer as a whole is not valid JSON; the parser has
  // to find the object first.
  return "Вот карточка:\n```json\n" + json::dump(doc) + "\n```\nГотово.";
}

// Four options of 6200 bytes of prose each give 24,800 bytes, close to the other answer, so the
// two timings can be compared. This one is bare JSON with no fence or surrounding text.
std::string personality_answer() {
  std::mt19937 rng(9);
  json::Json options = json::Json::array();
  for (int i = 0; i < 4; ++i)
    options.push_back({{"title", "Вариант"},
                       {"personality", prose(rng, 1200)},
                       {"behavior", prose(rng, 1000)},
                       {"style", prose(rng, 1000)},
                       {"work", prose(rng, 800)},
                       {"legend", prose(rng, 1500)},
                       {"intimate", prose(rng, 700)}});
  return json::dump(json::Json{{"options", options}});
}

// Shared loop of both benchmarks; T selects the record type the same kind of text is parsed into.
// A failed parse marks the benchmark as an error instead of reporting a time for it.
template <class T>
void run(benchmark::State& state, const std::string& answer) {
  for (auto _ : state) {
    auto r = creator::parse_json<T>(answer);
    if (!r) state.SkipWithError(r.error().c_str());
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * answer.size()));
  state.counters["answer_bytes"] = static_cast<double>(answer.size());
}

void BM_ParseFinalCharacter25K(benchmark::State& state) {
  // Static because the library may call this function several times, for calibration and for each
  // repetition; the text is then built only once.
  static const std::string answer = final_answer();
  run<creator::FinalCharacter>(state, answer);
}
BENCHMARK(BM_ParseFinalCharacter25K)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_ParsePersonalities25K(benchmark::State& state) {
  static const std::string answer = personality_answer();
  run<creator::PersonalityOptions>(state, answer);
}
BENCHMARK(BM_ParsePersonalities25K)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
