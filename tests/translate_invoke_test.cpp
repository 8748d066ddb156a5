// Card translation through the real gate and dispatcher, a real database
// file and the fake model service.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/dispatch.h"
#include "db/db.h"
#include "fake_model_service.h"
#include "invoke.h"
#include "platform/secret_store.h"
#include "security/pin_record.h"
#include "settings/settings.h"
#include "state/app_state.h"
#include "translate/translate.h"

namespace vennic {
namespace {

using nlohmann::json;
using test::call_line;
using test::FakeModelService;
using test::RecordedRequest;
using test::run_invoke;
using test::ScriptedReply;
using namespace std::chrono_literals;

// The fake tells the three kinds of request apart by how the system prompt begins. The title and
// single prompts are cut just before the language name, so the same constants fit every target
// language.
constexpr const char* kTitlePromptStart = "Translate this roleplay character card title into ";
constexpr const char* kBatchPromptStart = "You are a professional translator of roleplay character cards.";
constexpr const char* kSinglePromptStart = "Translate the following text into ";
constexpr const char* kNothing = "Не удалось перевести карточку. Проверьте ключ и модель перевода.";

// A card with every kind of segment: plain fields, macros, alternate and
// group greetings (one blank), a lorebook entry, creator notes and notes of
// its own in German.
const json kCard = {
    {"spec", "chara_card_v2"},
    {"spec_version", "2.0"},
    {"data",
     {{"name", "Alice"},
      {"description", "A curious girl."},
      {"personality", "Kind"},
      {"scenario", ""},
      {"first_mes", "Hello {{user}}, I am <char>."},
      {"creator_notes", "Notes EN"},
      {"alternate_greetings", {"Hi again", "  ", " Third "}},
      {"group_only_greetings", {"Group hi"}},
      {"creator_notes_multilingual", {{"de", "Native DE notes"}}},
      {"character_book",
       {{"entries", {{{"keys", {"forest", "tree"}}, {"content", "The forest is dark."}, {"enabled", true}}}}}}}}};

// What `rows()` keeps of a stored translation; the field path is the key of its map.
struct Row {
  std::string text;
  std::string model;
};

// Each test has its own directory, database file and fake service. The helpers write rows straight
// into the file, the commands run on the same directory, and `rows()` then reads back what they
// stored.
class TranslateTest : public ::testing::Test {
 protected:
  // The tables must exist before the helpers insert into them. Commands are given only the
  // directory, so the file name here has to be the one they open.
  void SetUp() override {
    db_path_ = dir_.path() + "/vennic.sqlite3";
    ASSERT_TRUE(db::init(db_path_).has_value());
  }

  // `?1` fills the id, name, path and hash columns, so the name column holds the id and "Alice"
  // comes only from the JSON. The JSON is stored unparsed, which lets a test plant a broken card.
  // A failed ASSERT here leaves only this helper, not the test that called it.
  void add_character(const std::string& id, const std::string& raw_json) {
    auto conn = db::open(db_path_);
    ASSERT_TRUE(conn.has_value());
    auto st = conn->prepare(
        "INSERT INTO characters (id, name, png_path, spec_version, raw_json, hash, created_at) "
        "VALUES (?1, ?1, ?1, 'v2', ?2, ?1, '2024-01-01T00:00:00+00:00')");
    ASSERT_TRUE(st.has_value());
    st->bind(1, std::string_view(id)).bind(2, std::string_view(raw_json));
    ASSERT_TRUE(st->run().has_value());
  }

  // Plants a row as if saved earlier. The tests pass "manual" as the model to tell such rows from
  // those a run writes.
  void add_translation(const std::string& id, const std::string& lang, const std::string& path, const std::string& text,
                       const std::string& model) {
    auto conn = db::open(db_path_);
    ASSERT_TRUE(conn.has_value());
    auto st = conn->prepare(
        "INSERT INTO translations (character_id, lang, field_path, text, model, updated_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, '2024-01-01T00:00:00+00:00')");
    ASSERT_TRUE(st.has_value());
    st->bind(1, std::string_view(id)).bind(2, std::string_view(lang)).bind(3, std::string_view(path));
    st->bind(4, std::string_view(text)).bind(5, std::string_view(model));
    ASSERT_TRUE(st->run().has_value());
  }

  // Reads one language of one character, keyed by field path. A failing step ends the loop just as
  // the last row does, so it would show up as missing rows.
  std::map<std::string, Row> rows(const std::string& id, const std::string& lang) {
    std::map<std::string, Row> out;
    auto conn = db::open(db_path_);
    EXPECT_TRUE(conn.has_value());
    auto st = conn->prepare("SELECT field_path, text, model FROM translations WHERE character_id = ?1 AND lang = ?2");
    EXPECT_TRUE(st.has_value());
    st->bind(1, std::string_view(id)).bind(2, std::string_view(lang));
    while (st->step().value_or(false)) out[st->text(0)] = Row{st->text(1), st->text(2)};
    return out;
  }

  // The base URL points the commands at the fake service. The model is a parameter so that tests
  // can send an empty one or one with blanks around it.
  std::string settings_line(const std::string& model = "tm") const {
    return call_line("save_settings", {{"settings", {{"baseUrl", svc_.base_url()}, {"translationModel", model}}}});
  }

  // With a key, the argument list is replaced, not extended: the run gets either an empty
  // in-memory store or one that already holds the key. The state that lasts between two calls of
  // this helper is what lies in `dir_`.
  test::InvokeResult invoke(const std::vector<std::string>& calls, bool with_key = true) {
    std::vector<std::string> args = {"--memory-secrets"};
    if (with_key) args = {"--memory-secret", "nano-gpt=sk-translate"};
    // Retry waits of 1 and 2 ms: the order of attempts is tested, not the clock.
    args.insert(args.end(), {"--retry-wait-ms", "1"});
    return run_invoke(dir_.path(), calls, args);
  }

  // Declared before the path and used by both the helpers and the commands, so they meet in one
  // database file.
  test::TempDir dir_;
  std::string db_path_;
  FakeModelService svc_;
};

// The two message texts of a recorded completion request.
std::pair<std::string, std::string> messages_of(const RecordedRequest& r) {
  // Relies on the order of the messages: the system prompt is first, the user text second.
  const json body = json::parse(r.body);
  return {body["messages"][0]["content"], body["messages"][1]["content"]};
}

// The texts of "<n>\ntext\n</n>" items, in order.
std::vector<std::string> batch_items(const std::string& user) {
  std::vector<std::string> out;
  // Numbers are tried from 1 up and the first one missing ends the list, so a gap would hide all
  // later items. For "<1>\nKind\n</1>" the opening mark is at 0 and 4 long, the closing mark is at
  // 8, and the text is the 8 - 0 - 4 = 4 characters between them.
  for (std::size_t n = 1;; ++n) {
    const std::string open = "<" + std::to_string(n) + ">\n";
    const std::string close = "\n</" + std::to_string(n) + ">";
    const auto a = user.find(open);
    if (a == std::string::npos) break;
    const auto b = user.find(close, a + open.size());
    if (b == std::string::npos) break;
    out.push_back(user.substr(a + open.size(), b - a - open.size()));
  }
  return out;
}

// A translator that prefixes every text with "DE ", answering a batch as
// numbered items and a title in quotes with blanks around it. `edit` may
// change a batch answer's item texts (by number) before it is sent.
FakeModelService::Handler translator(std::function<void(std::vector<std::string>&)> edit = nullptr) {
  // `edit` is captured by copy, because the handler is called long after `translator()` has
  // returned.
  return [edit](const RecordedRequest& r) {
    auto [system, user] = messages_of(r);
    // The quotes and blanks are there to be removed: the tests expect the stored title to be plain
    // "DE Alice".
    if (system.starts_with(kTitlePromptStart)) return ScriptedReply::completion("  \"DE " + user + "\" \n");
    if (system.starts_with(kBatchPromptStart)) {
      std::vector<std::string> items = batch_items(user);
      for (auto& t : items) t = "DE " + t;
      // Runs after the prefix is added, so a text that `edit` writes must carry its own "DE ". An
      // item it empties is left out of the answer while the others keep their numbers: clearing
      // item 2 of 3 sends <1> and <3>.
      if (edit) edit(items);
      std::string answer;
      for (std::size_t i = 0; i < items.size(); ++i)
        if (!items[i].empty())
          answer += "<" + std::to_string(i + 1) + ">" + items[i] + "</" + std::to_string(i + 1) + ">\n";
      return ScriptedReply::completion(answer);
    }
    // Whatever is neither a title nor a batch is taken as a single text and answered without
    // marks.
    return ScriptedReply::completion("DE " + user);
  };
}

// Output lines mix events and command answers; this keeps the payloads of the progress events in
// the order they were printed.
std::vector<json> progress_events(const test::InvokeResult& r) {
  std::vector<json> out;
  for (const auto& line : r.lines)
    if (line.contains("event") && line["event"] == "translate-progress") out.push_back(line["payload"]);
  return out;
}

// Builds the whole payload, so comparing with it also fails on an extra or missing field.
json progress(const std::string& id, int done, int total) {
  return {{"characterId", id}, {"done", done}, {"total", total}};
}

// Follows one card through title, batches and single requests, then checks the requests sent, the
// progress and the rows stored. Two rows exist beforehand: one on a path the run writes, one on a
// path it does not.
TEST_F(TranslateTest, WholeCardInBatchesWithSingleRequestsForWhatABatchLost) {
  add_character("c1", kCard.dump());
  add_translation("c1", "de", "description", "hand-made", "manual");
  add_translation("c1", "de", "scenario", "hand-made scenario", "manual");
  // Batch 1 loses item 2 (personality) and ⟦M1⟧ of item 3 (first_mes).
  svc_.on_completion(translator([](std::vector<std::string>& items) {
    // Picks out the first batch: it has six items, the second has three (the lorebook text and its
    // two keys).
    if (items.size() == 6) {
      // An emptied item is missing from the answer, so "Kind" has to be asked for again by itself.
      items[1].clear();
      // The item is present but lacks a placeholder. Storing it would lose `<char>`, so it too is
      // asked for alone.
      items[2] = "DE Hello ⟦M0⟧, I am.";
    }
  }));

  // The blanks around the model must be gone both in the request and in the stored rows, where
  // "tm" is expected.
  auto r = invoke({settings_line(" tm "), call_line("translate_character", {{"id", "c1"}, {"lang", "de"}})});
  ASSERT_FALSE(r.lines.empty()) << r.raw_stdout;
  // The answer counts what this run saved, so the old scenario row is not in it. Progress gets
  // there in steps: 1 with the native notes, 2 with the title, 2 + 6 = 8 after the first batch and
  // its single requests, 8 + 3 = 11 after the second.
  EXPECT_EQ(r.lines.back(), json({{"ok", 11}})) << r.raw_stdout;
  // total = 9 segments + the title + the card's own German notes.
  EXPECT_EQ(progress_events(r), (std::vector<json>{progress("c1", 1, 11), progress("c1", 2, 11), progress("c1", 8, 11),
                                                   progress("c1", 11, 11), progress("c1", 11, 11)}));

  const auto reqs = svc_.requests();
  // One title, the batch of six, two single requests and the batch of three.
  ASSERT_EQ(reqs.size(), 5u);
  std::vector<std::pair<std::string, std::string>> msgs;
  for (const auto& q : reqs) {
    EXPECT_EQ(q.header("Authorization"), "Bearer sk-translate");
    msgs.push_back(messages_of(q));
  }
  const json title = json::parse(reqs[0].body);
  EXPECT_EQ(title["model"], "tm");
  EXPECT_EQ(title["max_tokens"], 120);
  EXPECT_EQ(title["temperature"], 0.2);
  // Prompts are compared to the last character; the long runs of blanks inside this one are part
  // of the expected text.
  EXPECT_EQ(msgs[0].first,
            "Translate this roleplay character card title into German. The title may be a name or a short phrase;"
            "          translate it naturally and keep it concise. Return only the translated title, without quotes,"
            "          numbering or explanations.");
  EXPECT_EQ(msgs[0].second, "Alice");

  // The token limit depends on the kind of request: 120 for a title, 4000 for a batch, 2500 for a
  // single text.
  EXPECT_EQ(json::parse(reqs[1].body)["max_tokens"], 4000);
  EXPECT_EQ(msgs[1].first,
            "You are a professional translator of roleplay character cards. Translate every numbered segment into "
            "German.\nRules:\n- Keep placeholders such as ⟦M0⟧, ⟦M1⟧ exactly as they are. Never translate or remove "
            "them.\n- Preserve Markdown, line breaks, emphasis (*action*), HTML tags, and dialogue formatting.\n- Keep "
            "character and proper names unchanged.\n- Do not add comments, notes, or explanations.\n- Return the same "
            "numbered segments in the same order, like <1>translated text</1>.");
  // Macros are replaced by placeholders numbered in order of appearance: `{{user}}` is ⟦M0⟧ and
  // `<char>` is ⟦M1⟧. Blank fields get no number, so "Third", at index 2 among the greetings, is
  // item 5 here, and it is sent without its outer blanks.
  EXPECT_EQ(msgs[1].second,
            "<1>\nA curious girl.\n</1>\n\n<2>\nKind\n</2>\n\n<3>\nHello ⟦M0⟧, I am ⟦M1⟧.\n</3>\n\n<4>\nHi again\n</4>"
            "\n\n<5>\nThird\n</5>\n\n<6>\nGroup hi\n</6>");
  EXPECT_EQ(json::parse(reqs[2].body)["max_tokens"], 2500);
  EXPECT_EQ(msgs[2].first,
            "Translate the following text into German. Preserve Markdown, line breaks, emphasis, HTML tags and "
            "placeholders like ⟦M0⟧ exactly. Keep names unchanged. Return only the translation.");
  // The single requests repeat the source text, not the damaged answer, and come before the second
  // batch.
  EXPECT_EQ(msgs[2].second, "Kind");
  EXPECT_EQ(msgs[3].second, "Hello ⟦M0⟧, I am ⟦M1⟧.");
  // Numbering starts again at 1 in every batch, so an answer's numbers mean something only
  // together with its own request.
  EXPECT_EQ(msgs[4].second, "<1>\nThe forest is dark.\n</1>\n\n<2>\nforest\n</2>\n\n<3>\ntree\n</3>");
  for (const auto& m : msgs) EXPECT_EQ(m.second.find("Notes EN"), std::string::npos) << "native notes are not sent";

  const auto stored = rows("c1", "de");
  // Paths keep the index from the card: the blank greeting at index 1 is skipped, yet the next one
  // is stored as `altGreeting:2`. Placeholders are back in the card's own spelling, `{{user}}` and
  // `<char>`. The card's scenario is empty, so the run has nothing to write there and the planted
  // row survives.
  const std::map<std::string, std::string> expected = {
      {"name", "DE Alice"},
      {"creator_notes", "Native DE notes"},
      {"description", "DE A curious girl."},
      {"personality", "DE Kind"},
      {"first_mes", "DE Hello {{user}}, I am <char>."},
      {"altGreeting:0", "DE Hi again"},
      {"altGreeting:2", "DE Third"},
      {"groupGreeting:0", "DE Group hi"},
      {"lore:0:content", "DE The forest is dark."},
      {"lore:0:key:0", "DE forest"},
      {"lore:0:key:1", "DE tree"},
      {"scenario", "hand-made scenario"},
  };
  // Equal sizes together with every expected path being found leave no room for an extra row.
  ASSERT_EQ(stored.size(), expected.size());
  for (const auto& [path, text] : expected) {
    ASSERT_TRUE(stored.count(path)) << path;
    EXPECT_EQ(stored.at(path).text, text) << path;
  }
  // Text taken from the card itself is marked "native" instead of with the model's name.
  EXPECT_EQ(stored.at("creator_notes").model, "native");
  EXPECT_EQ(stored.at("description").model, "tm") << "a run overwrites hand-made rows of the paths it writes";
  EXPECT_EQ(stored.at("scenario").model, "manual") << "rows of other paths stay";
}

// The greetings are the first message and the two alternate ones that are not blank. The run also
// uses a language code the program does not know, to show what is asked for and what it is stored
// under.
TEST_F(TranslateTest, GreetingsOnlyRun) {
  add_character("c1", kCard.dump());
  // This card has a group greeting but no first message and no alternate ones, so the error
  // expected for it shows that group greetings do not count here.
  add_character("bare",
                json{{"data", {{"name", "Bob"}, {"description", "d"}, {"group_only_greetings", {"g"}}}}}.dump());
  svc_.on_completion(translator());
  auto r = invoke({settings_line(), call_line("translate_greetings", {{"id", "c1"}, {"lang", "xx"}}),
                   call_line("translate_greetings", {{"id", "bare"}, {"lang", "xx"}})});
  ASSERT_GE(r.lines.size(), 3u) << r.raw_stdout;
  EXPECT_EQ(r.lines.back(), json({{"err", "В карточке нет первых сообщений для перевода"}}));
  // The total is 3, without a title or notes, and the bar starts at 0 because nothing is saved
  // before the batch.
  EXPECT_EQ(progress_events(r), (std::vector<json>{progress("c1", 0, 3), progress("c1", 3, 3), progress("c1", 3, 3)}))
      << "no event for the card without greetings";

  const auto reqs = svc_.requests();
  ASSERT_EQ(reqs.size(), 1u) << "no title request; one batch of the three greetings";
  auto [system, user] = messages_of(reqs[0]);
  EXPECT_NE(system.find("into Russian."), std::string::npos) << "an unknown code is asked for as Russian";
  EXPECT_EQ(user, "<1>\nHello ⟦M0⟧, I am ⟦M1⟧.\n</1>\n\n<2>\nHi again\n</2>\n\n<3>\nThird\n</3>");
  // Although the model was asked for Russian, the rows are stored under the code the caller gave.
  const auto stored = rows("c1", "xx");
  EXPECT_EQ(stored.size(), 3u);
  // The notes in the card's own language belong to the whole-card run; this one must not write
  // them.
  EXPECT_EQ(stored.count("creator_notes"), 0u);
  EXPECT_EQ(stored.at("first_mes").text, "DE Hello {{user}}, I am <char>.");
}

// Each call has more than one thing wrong where possible, so the error that comes back shows the
// order of the checks: model, character, key, then the card's JSON.
TEST_F(TranslateTest, SetupFailures) {
  add_character("broken", "{not json");
  add_character("c1", kCard.dump());
  svc_.on_completion(translator());
  auto r = invoke({settings_line(""), call_line("translate_character", {{"id", "c1"}, {"lang", "de"}}),
                   settings_line("tm"), call_line("translate_character", {{"id", "missing"}, {"lang", "de"}}),
                   call_line("translate_character", {{"id", "broken"}, {"lang", "de"}}),
                   call_line("translate_character", {{"id", "c1"}})},
                  /*with_key=*/false);
  // Two settings answers and four errors; a failed setup prints no progress event, or there would
  // be more lines.
  ASSERT_EQ(r.lines.size(), 6u) << r.raw_stdout;
  EXPECT_EQ(r.lines[1], json({{"err", "Выберите модель перевода в настройках"}}))
      << "the model is checked before the key";
  // The key is missing as well, so the character is looked up before the key is.
  EXPECT_EQ(r.lines[3], json({{"err", "Персонаж не найден"}}));
  // This card's JSON is broken too, but the missing key is reported: the card is parsed only after
  // the key check.
  EXPECT_EQ(r.lines[4], json({{"err", "Ключ nano-gpt не задан. Откройте настройки и добавьте ключ."}}));
  // Arguments are checked by name before the command starts, so neither the model nor the key
  // comes into it.
  EXPECT_EQ(r.lines[5],
            json({{"err",
                   "invalid args `lang` for command `translate_character`: command translate_character missing "
                   "required key lang"}}));

  // With the key present the same card gets as far as parsing. Only the start of the message is
  // compared, as the rest is the parser's own wording.
  auto k = invoke({settings_line("tm"), call_line("translate_character", {{"id", "broken"}, {"lang", "de"}})});
  ASSERT_EQ(k.lines.size(), 2u) << k.raw_stdout;
  EXPECT_TRUE(k.lines[1]["err"].get<std::string>().starts_with("Повреждён JSON карточки: ")) << k.raw_stdout;
  // Counts both runs: none of these failures may reach the model service.
  EXPECT_EQ(svc_.request_count(), 0u);
}

// Every request fails: the title once, the batch three times with waits of
// one and two retry units, then the segment alone. The card's own notes were
// saved, but nothing was translated, so the run reports the failure.
TEST_F(TranslateTest, AllRequestsFailingRetriesThenFails) {
  // One segment, the title and the native notes make a total of 3, and one batch is enough.
  const json card = {
      {"data", {{"name", "Alice"}, {"description", "A girl."}, {"creator_notes_multilingual", {{"de", "N"}}}}}};
  add_character("c1", card.dump());
  // The answer is the same 401 for every request, so this also shows that a refused key is retried
  // like other failures.
  svc_.on_completion(
      [](const RecordedRequest&) { return ScriptedReply::body(401, R"({"error":{"message":"bad key"}})"); });
  // Retry waits of 50 and 100 ms: long enough to tell apart from no wait,
  // short enough that nothing sleeps for long. Only lower bounds are
  // asserted on them (a sleep never ends early).
  auto r = run_invoke(dir_.path(), {settings_line(), call_line("translate_character", {{"id", "c1"}, {"lang", "de"}})},
                      {"--memory-secret", "nano-gpt=sk-translate", "--retry-wait-ms", "50"});
  ASSERT_FALSE(r.lines.empty()) << r.raw_stdout;
  EXPECT_EQ(r.lines.back(), json({{"err", kNothing}}));
  // `done` counts saved texts, not attempts: it stays at 1, the native notes, while title and
  // batch fail.
  EXPECT_EQ(progress_events(r), (std::vector<json>{progress("c1", 1, 3), progress("c1", 1, 3), progress("c1", 1, 3)}));

  const auto reqs = svc_.requests();
  ASSERT_EQ(reqs.size(), 5u);
  EXPECT_TRUE(messages_of(reqs[0]).first.starts_with(kTitlePromptStart));
  for (int i = 1; i <= 3; ++i) EXPECT_TRUE(messages_of(reqs[i]).first.starts_with(kBatchPromptStart)) << i;
  EXPECT_TRUE(messages_of(reqs[4]).first.starts_with(kSinglePromptStart));
  // Times are taken where the fake receives a request, so a gap holds the wait plus the time of
  // the failed request before it.
  const auto gap1 = reqs[2].received_at - reqs[1].received_at;
  const auto gap2 = reqs[3].received_at - reqs[2].received_at;
  EXPECT_GE(gap1, 50ms);
  EXPECT_GE(gap2, 100ms);
  // Compared with the measured gap instead of a fixed limit, so a slow machine stretches both
  // sides.
  EXPECT_LT(reqs[4].received_at - reqs[3].received_at, gap2) << "no wait before the single request";

  const auto stored = rows("c1", "de");
  ASSERT_EQ(stored.size(), 1u) << "the native notes stay";
  EXPECT_EQ(stored.at("creator_notes").model, "native");
}

// Without segments there is no batch, so the title alone decides between success and failure.
TEST_F(TranslateTest, OnlyTheTitle) {
  add_character("c1", json{{"name", "Alice"}}.dump());  // a V1 card: fields at the top level
  // Queued answers are used one per request: the first run gets the title, the second the 500.
  // There is no third, as a failed title is not tried again.
  svc_.push_completion(ScriptedReply::completion("\"Алиса\""));
  svc_.push_completion(ScriptedReply::body(500, ""));
  auto r = invoke({settings_line(), call_line("translate_character", {{"id", "c1"}, {"lang", "ru"}}),
                   call_line("translate_character", {{"id", "c1"}, {"lang", "uk"}})});
  // One settings answer, then two events and an answer for each run: 1 + 3 + 3 = 7. That puts the
  // answers at indexes 3 and 6.
  ASSERT_EQ(r.lines.size(), 7u) << r.raw_stdout;
  EXPECT_EQ(r.lines[3], json({{"ok", 1}}));
  EXPECT_EQ(r.lines[6], json({{"err", kNothing}}));
  EXPECT_EQ(progress_events(r), (std::vector<json>{progress("c1", 0, 1), progress("c1", 1, 1), progress("c1", 0, 1),
                                                   progress("c1", 0, 1)}));
  // The quotes the model put around the title are not stored.
  EXPECT_EQ(rows("c1", "ru").at("name").text, "Алиса");
  EXPECT_TRUE(rows("c1", "uk").empty());
}

// What a run saves is what the library shows: the detail's translations
// map and languages, the list's translated name in the settings language.
TEST_F(TranslateTest, SavedTranslationsAreShownByTheLibrary) {
  add_character("c1", json{{"data", {{"name", "Alice"}, {"description", "A girl."}}}}.dump());
  svc_.on_completion(translator());
  // The target language has to match the language translated into, or the list would have no
  // reason to show the German name.
  const json record = {{"baseUrl", svc_.base_url()}, {"translationModel", "tm"}, {"targetLang", "de"}};
  const std::string settings = call_line("save_settings", {{"settings", record}});
  auto r = invoke({settings, call_line("translate_character", {{"id", "c1"}, {"lang", "de"}}),
                   call_line("get_character", {{"id", "c1"}}), call_line("list_characters")});
  // Progress events are dropped first, so the indexes below follow the order of the calls whatever
  // number of events was printed.
  std::vector<json> answers;
  for (const auto& line : r.lines)
    if (!line.contains("event")) answers.push_back(line);
  ASSERT_EQ(answers.size(), 4u) << r.raw_stdout;
  EXPECT_EQ(answers[1], json({{"ok", 2}}));
  const json& detail = answers[2]["ok"];
  // Keyed by language, then by field path, with the same paths as the stored rows.
  EXPECT_EQ(detail["translations"], json({{"de", {{"description", "DE A girl."}, {"name", "DE Alice"}}}})) << detail;
  EXPECT_EQ(detail["translatedLangs"], json({"de"}));
  EXPECT_EQ(detail["name"], "Alice") << "the detail keeps the card's own name";
  const json& list = answers[3]["ok"];
  ASSERT_EQ(list.size(), 1u) << list;
  // The same card under its translated name: the list swaps it in, the detail above does not.
  EXPECT_EQ(list[0]["name"], "DE Alice");
  EXPECT_EQ(list[0]["translatedLangs"], json({"de"}));
}

// --- cancellation, in process: the run and cancel_translate side by side --

class RecordingApp final : public command::AppHandle {
 public:
  // The payload is written out and parsed again to turn it into the plain `json` type of the
  // expected values, where the order of keys does not matter. Other events are ignored.
  void emit(std::string_view event, const vennic::json::OrderedJson& payload) override {
    if (event != "translate-progress") return;
    std::lock_guard lock(mutex_);
    events_.push_back(json::parse(vennic::json::dump(payload)));
  }
  // Returns a copy made under the lock, so a test can compare it while a run may still be adding
  // events.
  std::vector<json> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::vector<json> events_;
};

// Where the callback of one call leaves its result. It is written under the mutex, and a test
// reads `ok` and `value` only after `wait()` has returned true.
struct Answer {
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
  bool ok = false;
  json value;
  std::chrono::steady_clock::time_point at;

  bool wait(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex);
    // The condition also covers an answer that came before the wait began. The result is false
    // when the time runs out first.
    return cv.wait_for(lock, timeout, [this] { return done; });
  }
};

// Hands a command to the gate and returns without waiting for its result, which is what lets a
// test send `cancel_translate` while a run is under way.
void call(app::Runtime& rt, const std::string& name, json args, Answer& answer) {
  command::Call c;
  c.name = name;
  c.args = std::move(args);
  // Holds a reference, so the `Answer` must live until the callback has run.
  c.answer = [&answer](bool ok, std::string value) {
    std::lock_guard lock(answer.mutex);
    answer.ok = ok;
    answer.value = json::parse(value);
    answer.at = std::chrono::steady_clock::now();
    answer.done = true;
    // Notified with the lock still held: the waiter cannot leave `wait()` and destroy the `Answer`
    // while its condition variable is in use.
    answer.cv.notify_all();
  };
  ASSERT_TRUE(app::lock_gate(rt, std::move(c)));
}

// Runs the commands inside the test process, so that a second call can reach a run that has not
// ended. State, key and settings are therefore set up directly, not through command lines.
class TranslateCancelTest : public TranslateTest {
 protected:
  void SetUp() override {
    // Comes first because it creates the database that the settings and the card are saved in
    // below.
    TranslateTest::SetUp();
    // Must precede `set_api_key()`, so that the key goes into the memory store and not into the
    // one of the platform.
    platform::use_secret_store(platform::make_memory_secret_store());
    ASSERT_TRUE(settings::set_api_key("sk-translate").has_value());
    auto paths = state::Paths::at(dir_.path());
    ASSERT_TRUE(paths.has_value());
    auto st = state::AppState::create(*paths, {"vennic"}, security::locked_at_start());
    ASSERT_TRUE(st.has_value()) << st.error();
    rt_.manage(std::move(*st));
    settings::Settings s;
    s.base_url = svc_.base_url();
    s.translation_model = "tm";
    ASSERT_TRUE(settings::save_settings(db_path_, s).has_value());
    add_character("c1", kCard.dump());
  }

  void TearDown() override {
    // Ends the silence of stalled replies before the runtime is drained, so that no run is left
    // waiting for the fake.
    svc_.release();
    rt_.drain();
  }

  // Sends cancel_translate and answers when it did.
  std::chrono::steady_clock::time_point cancel() {
    Answer a;
    call(rt_, "cancel_translate", {{"id", "c1"}}, a);
    EXPECT_TRUE(a.wait(5s));
    // The answer is null with or without a run to cancel, so it says nothing about whether one was
    // found.
    EXPECT_EQ(a.value, nullptr);
    return a.at;
  }

  // The key is made from the character's id alone, with no language in it, just like the argument
  // of `cancel_translate`.
  bool registered() { return rt_.state()->is_registered(state::translation_cancel_key("c1")); }

  // Must stay above `rt_`, which is constructed with a reference to it and is destroyed before it.
  RecordingApp app_;
  app::Runtime rt_{app_};
};

TEST_F(TranslateCancelTest, CancellingAWaitingRequestEndsTheRunAtOnce) {
  // The title is answered so that the run gets as far as the batch, whose reply then never begins.
  svc_.on_completion([](const RecordedRequest& r) {
    auto [system, user] = messages_of(r);
    if (system.starts_with(kTitlePromptStart)) return ScriptedReply::completion("DE Alice");
    ScriptedReply silent;
    silent.stall_before_headers = true;
    return silent;
  });
  Answer run;
  call(rt_, "translate_character", {{"id", "c1"}, {"lang", "de"}}, run);
  // Only once the fake is holding the batch request is it certain that the cancellation meets a
  // request in flight.
  ASSERT_TRUE(svc_.wait_for_stalls(1));
  // Checked during the run as well, so that the false at the end shows a registration removed and
  // not one never made.
  EXPECT_TRUE(registered());
  (void)cancel();
  // The fake stays silent until TearDown and the client's limit is ten
  // minutes, so only the cancellation can end the run within this bound.
  ASSERT_TRUE(run.wait(10s));
  EXPECT_FALSE(run.ok);
  EXPECT_EQ(run.value, "Перевод отменён");
  // The native notes and the title were done, which is also why two rows are found below.
  EXPECT_EQ(app_.events(), (std::vector<json>{progress("c1", 1, 11), progress("c1", 2, 11)})) << "no event after it";
  EXPECT_EQ(svc_.request_count(), 2u);
  EXPECT_EQ(rows("c1", "de").size(), 2u) << "rows saved before the cancellation stay";
  EXPECT_FALSE(registered()) << "the guard clears the registration";
}

TEST_F(TranslateCancelTest, CancellingDuringARetryWaitSkipsTheRemainingAttempts) {
  // The retry wait outlives the test, so the old value is read here and put back by the
  // destructor, even when a failed ASSERT leaves the test early.
  struct RestoreWait {
    std::chrono::milliseconds wait = translate::retry_wait();
    ~RestoreWait() { translate::set_retry_wait(wait); }
  } restore;
  translate::set_retry_wait(std::chrono::hours(1));
  // The run reaching its hour-long wait after the first failure.
  auto waiting = std::make_shared<state::Handover<bool>>();
  // Told the length of each sleep; the one-hour limit keeps shorter sleeps from counting as the
  // retry wait. The shared pointer is captured by copy, so the handover lives as long as the
  // observer does.
  models::set_sleep_observer([waiting](std::chrono::steady_clock::duration d) {
    if (d >= std::chrono::hours(1)) waiting->put(true);
  });
  // Removes the observer on every way out of the test. It is declared after `restore` and so
  // destroyed first.
  struct RestoreObserver {
    ~RestoreObserver() { models::set_sleep_observer(nullptr); }
  } restore_observer;
  svc_.on_completion([](const RecordedRequest& r) {
    auto [system, user] = messages_of(r);
    if (system.starts_with(kTitlePromptStart)) return ScriptedReply::completion("DE Alice");
    return ScriptedReply::body(503, "");
  });
  Answer run;
  call(rt_, "translate_character", {{"id", "c1"}, {"lang", "de"}}, run);
  // Holds the cancellation back until the first attempt has failed and the run has come to its
  // wait.
  ASSERT_TRUE(waiting->wait_for(10s).has_value());
  (void)cancel();
  // The wait is an hour long, so only the cancellation can end the run.
  ASSERT_TRUE(run.wait(5s));
  EXPECT_EQ(run.value, "Перевод отменён");
  // The title and the first batch attempt are the two.
  EXPECT_EQ(svc_.request_count(), 2u) << "no further attempt and no single request";
  EXPECT_FALSE(registered());
}

TEST_F(TranslateCancelTest, CancelWithoutARunDoesNothing) {
  // With no run to end, this must neither leave a registration behind nor a mark that the next run
  // would find.
  cancel();
  EXPECT_FALSE(registered());
  svc_.on_completion(translator());
  Answer run;
  call(rt_, "translate_greetings", {{"id", "c1"}, {"lang", "de"}}, run);
  ASSERT_TRUE(run.wait(10s));
  // Three greetings saved: the first message, "Hi again" and "Third".
  EXPECT_EQ(run.value, 3) << "an earlier cancel_translate does not reach a later run";
}

}  // namespace
}  // namespace vennic
