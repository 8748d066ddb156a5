// list_chats over 500 chats and get_chat of one chat with 10,000 messages.
// One realistic imported card; chats and messages are inserted directly to
// keep the set-up short (the commands read them exactly as they would
// rows written by the chat commands).
#include <benchmark/benchmark.h>

#include <memory>

#include "bench_support.h"
#include "chats/chats.h"
#include "library/library.h"
#include "models/time.h"
#include "db/db.h"

namespace vennic::bench {
namespace {

// Fills one database for both benchmarks: 500 chats of a single character, where the first chat
// has 10,000 messages and the other 499 have 20 each, 19,980 messages in total. The constructor
// does all the work, so an instance is ready once it exists.
struct ChatLibrary {
  std::unique_ptr<DataDir> data = std::make_unique<DataDir>();
  std::string long_chat;

  ChatLibrary() {
    NoEvents events;
    auto outcomes = library::do_import(events, data->state(), realistic_cards(1));
    const std::string character = outcomes.at(0).character->id;
    // A second connection to the same database file, used to insert rows past the chat commands.
    // All inserts share one transaction, since a commit for each of the roughly 20,000 rows would
    // dominate the set-up time.
    auto conn = *db::open(data->state().data_paths.db_path);
    (void)conn.exec("BEGIN");
    for (int i = 0; i < 500; ++i) {
      const std::string id = models::new_uuid();
      if (i == 0) long_chat = id;
      auto chat = *conn.prepare(
          "INSERT INTO chats (id, character_id, title, reply_length, created_at, updated_at) "
          "VALUES (?1, ?2, ?3, 'medium', ?4, ?4)");
      // Every third title is Cyrillic and numbered, the rest are the same Latin name, so the list
      // holds both scripts and many equal titles.
      chat.bind(1, id).bind(2, character).bind(3, i % 3 == 0 ? std::string("Чат ") + std::to_string(i) : "Mira");
      chat.bind(4, models::now());
      (void)chat.run();
      const int messages = i == 0 ? 10000 : 20;
      for (int m = 0; m < messages; ++m) {
        auto msg =
            *conn.prepare("INSERT INTO messages (id, chat_id, role, content, created_at) VALUES (?1, ?2, ?3, ?4, ?5)");
        msg.bind(1, models::new_uuid()).bind(2, id).bind(3, m % 2 ? "assistant" : "user");
        msg.bind(4, "*{{char}} улыбается* Сообщение номер " + std::to_string(m) +
                        ", в котором {{user}} и персонаж говорят о погоде и дороге.");
        msg.bind(5, models::now());
        (void)msg.run();
      }
    }
    (void)conn.exec("COMMIT");
  }
};

// Built on the first call and shared from then on. Both benchmarks call it before their timing
// loop, so the set-up is not measured, and neither may change the rows, because the other checks
// exact counts.
ChatLibrary& library() {
  static ChatLibrary lib;
  return lib;
}

void BM_ListChats500(benchmark::State& s) {
  auto& lib = library();
  for (auto _ : s) {
    auto list = chats::list_chats(lib.data->state().data_paths.db_path);
    if (!list || list->size() != 500) s.SkipWithError("list_chats failed");
    benchmark::DoNotOptimize(list);
  }
}

// Opening the connection is inside the loop, so each sample covers the open as well as loading the
// chat.
void BM_GetChat10000Messages(benchmark::State& s) {
  auto& lib = library();
  for (auto _ : s) {
    auto conn = db::open(lib.data->state().data_paths.db_path);
    auto chat = chats::load_chat(*conn, lib.long_chat);
    if (!chat || chat->messages.size() != 10000) s.SkipWithError("get_chat failed");
    benchmark::DoNotOptimize(chat);
  }
}

BENCHMARK(BM_ListChats500)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_GetChat10000Messages)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace vennic::bench

BENCHMARK_MAIN();
