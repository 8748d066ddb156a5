// The AI edit end to end on a character saved by the creator: start, a
// refinement from the fake model service, the apply with its rewrites of
// card, chats and translations, and the refusals.
#include <gtest/gtest.h>

#include "app_session.h"
#include "db/db.h"
#include "fake_model_service.h"
#include "image/image.h"
#include "invoke.h"
#include "models/base64.h"

namespace vennic::testing {
namespace {

using nlohmann::json;

// vennic-invoke with the in-memory secret store (no session bus needed).
InvokeResult invoke(const std::string& dir, const std::vector<std::string>& calls) {
  return run_invoke(dir, calls, {"--memory-secrets"});
}
using test::FakeModelService;
using test::ScriptedReply;

// The 48 bytes are 4 x 4 pixels of 3 channels. The result carries the data URL prefix, as a page
// would send it.
std::string tiny_jpeg() {
  image::Image img{4, 4, 3, image::Bytes(48, 128)};
  auto jpeg = image::encode_jpeg(img, 80);
  return "data:image/jpeg;base64," + base64::encode(std::string(jpeg->begin(), jpeg->end()));
}

// A first message and two alternates, so the draft of this character has three openings.
json save_request() {
  return {{"name", "Ника"},
          {"age", 25},
          {"nsfw", false},
          {"gender", "female"},
          {"image", tiny_jpeg()},
          {"description", "Рыжая."},
          {"personality", "Смешливая"},
          {"scenario", "Кофейня"},
          {"firstMes", "Привет"},
          {"alternateGreetings", {"Второе", "Третье"}},
          {"tags", {"бариста"}}};
}

// The secret store is in memory, so the key has to be set again in each run that needs it. The
// added calls go first and shift the caller's answers: by one with the key alone, by two with a
// base URL.
std::vector<std::string> with_key(std::vector<std::string> calls, const std::string& base_url = "") {
  calls.insert(calls.begin(), call("set_api_key", {{"key", "sk-test"}}));
  if (!base_url.empty())
    calls.insert(calls.begin() + 1, call("save_settings", {{"settings", {{"baseUrl", base_url}}}}));
  return calls;
}

// A failed ASSERT ends only this helper; the test that called it goes on.
void sql(const std::string& dir, const std::string& statement) {
  auto conn = db::open(dir + "/vennic.sqlite3");
  ASSERT_TRUE(conn);
  ASSERT_TRUE(conn->exec(statement)) << statement;
}

TEST(CreatorAiEdit, StartRefineAndApplyOnASavedCharacter) {
  TempDir dir;
  FakeModelService svc;
  // The reply mixes the cases of the merge: an empty personality, an opening without a title, one
  // with a blank text, a fourth opening and a tag that differs from the old one only in its first
  // letter's case.
  svc.on_completion_containing(
      "Сделай смелее",
      ScriptedReply::completion(R"({"name":"Вера","age":30,"gender":"male","personality":"","openings":[)"
                                R"({"title":"","text":"Здравствуй"},{"title":"x","text":" "},{"title":"y","text":"z"},)"
                                R"({"title":"extra","text":"never"}],"tags":["Бариста","смелая"]})"));
  auto first = invoke(dir.path(), with_key({call("save_generated_character", {{"request", save_request()}})}));
  const std::string id = answers(first).at(1)["ok"]["id"].get<std::string>();
  // Set by hand, so that the check after the apply can show that the version was left alone.
  sql(dir.path(), "UPDATE characters SET spec_version = 'V2' WHERE id = '" + id + "'");

  // The nickname equals the name, and three fields get English texts. The apply must treat them
  // differently, depending on what it changes.
  const auto r = invoke(
      dir.path(),
      with_key(
          {call("create_chat", {{"characterId", id}}),
           call("update_character_text", {{"id", id}, {"path", "nickname"}, {"text", "Ника"}}),
           call("update_character_text", {{"id", id}, {"path", "name"}, {"text", "Name"}, {"lang", "en"}}),
           call("update_character_text", {{"id", id}, {"path", "scenario"}, {"text", "Cafe"}, {"lang", "en"}}),
           call("update_character_text", {{"id", id}, {"path", "altGreeting:0"}, {"text", "Second"}, {"lang", "en"}}),
           call("character_ai_edit_start", {{"id", id}})},
          svc.base_url()));
  const auto a = answers(r);
  ASSERT_EQ(a.size(), 8u) << r.raw;
  const json draft = a[7]["ok"];
  // The saved request had no titles for its openings, so they are given by position: "Начало",
  // then "Вариант 2" and "Вариант 3". Gender and age are fields of their own and do not appear in
  // the description.
  EXPECT_EQ(draft, json({{"name", "Ника"},
                         {"age", 25},
                         {"gender", "female"},
                         {"description", "Рыжая."},
                         {"personality", "Смешливая"},
                         {"scenario", "Кофейня"},
                         {"openings",
                          {{{"title", "Начало"}, {"text", "Привет"}},
                           {{"title", "Вариант 2"}, {"text", "Второе"}},
                           {{"title", "Вариант 3"}, {"text", "Третье"}}}},
                         {"firstMes", "Привет"},
                         {"tags", {"бариста"}}}))
      << r.raw;

  const auto refined = answers(invoke(
      dir.path(),
      with_key(
          {call("character_ai_edit_refine", {{"nsfw", false}, {"draft", draft}, {"instruction", " Сделай смелее "}}),
           call("character_ai_edit_refine", {{"nsfw", false}, {"draft", draft}, {"instruction", "  "}}),
           call("character_ai_edit_refine",
                {{"nsfw", false}, {"draft", {{"name", "x"}}}, {"instruction", "Сделай смелее"}})},
          svc.base_url())));
  // Two answers belong to the calls that with_key added, so the refinements start at index 2.
  ASSERT_EQ(refined.size(), 5u);
  const json merged = refined[2]["ok"];
  // An empty value in the reply keeps what the draft had: the personality, the first title and the
  // second text. The fourth opening is dropped, firstMes follows the first opening, and new tags
  // are added to the old ones, with "бариста" and "Бариста" counted as two.
  EXPECT_EQ(merged, json({{"name", "Вера"},
                          {"age", 30},
                          {"gender", "male"},
                          {"description", "Рыжая."},
                          {"personality", "Смешливая"},
                          {"scenario", "Кофейня"},
                          {"openings",
                           {{{"title", "Начало"}, {"text", "Здравствуй"}},
                            {{"title", "x"}, {"text", "Второе"}},
                            {{"title", "y"}, {"text", "z"}}}},
                          {"firstMes", "Здравствуй"},
                          {"tags", {"бариста", "Бариста", "смелая"}}}));
  EXPECT_EQ(refined[3]["err"], "Напишите, что изменить в персонаже.");
  // A draft with only a name passes the reading of arguments and is then refused for its missing
  // first message.
  EXPECT_EQ(refined[4]["err"], "В карточке нет первого сообщения.");
  // Three refinements but one request: both refusals came before the model was asked.
  EXPECT_EQ(svc.request_count(), 1u);

  // The user adds a header of his own to the description before applying.
  json edited = merged;
  // These lines contradict the draft's own fields, which say male and 30. The fields win: the
  // apply replaces the header found in the text instead of putting a second one before it.
  edited["description"] = "Пол: женщина.\nВозраст: 99.\n\nРыжая и смелая.";
  // The scenario is the same as in the card, so its translation has to survive the apply.
  edited["scenario"] = "Кофейня";
  const auto applied = invoke(dir.path(), with_key({call("apply_character_ai_edit", {{"id", id}, {"draft", edited}}),
                                                    call("get_character", {{"id", id}}), call("list_chats")}));
  const auto b = answers(applied);
  ASSERT_EQ(b.size(), 4u) << applied.raw;
  EXPECT_EQ(b[1], json({{"ok", nullptr}})) << applied.raw;
  // The apply must finish without sending the page a single event.
  for (const auto& line : applied.lines) EXPECT_FALSE(line.contains("event")) << line.dump();
  const json card = b[2]["ok"]["card"];
  EXPECT_EQ(card["name"], "Вера");
  // The nickname was equal to the old name, so it follows the new one.
  EXPECT_EQ(card["nickname"], "Вера");
  EXPECT_EQ(card["description"], "Пол: мужчина.\nВозраст: 30.\n\nРыжая и смелая.");
  // Name, gender and age in the prompt are those of the applied draft.
  EXPECT_EQ(card["systemPrompt"],
            "Ты — Вера, мужчина, тебе 30 лет. Оставайся в роли и никогда не упоминай, что ты ИИ.");
  EXPECT_EQ(card["firstMes"], "Здравствуй");
  EXPECT_EQ(card["alternateGreetings"], json({"Второе", "z"}));
  EXPECT_EQ(card["tags"], json({"бариста", "Бариста", "смелая"}));
  EXPECT_EQ(b[2]["ok"]["specVersion"], "V2");
  // The translated name is gone with the old name, and "Second" is gone too, although the first
  // alternate greeting still reads "Второе". The unchanged scenario keeps its translation.
  EXPECT_EQ(b[2]["ok"]["translations"], json({{"en", {{"scenario", "Cafe"}}}}));
  // The chat bore the character's old name as its title, so it is renamed along with it.
  EXPECT_EQ(b[3]["ok"][0]["title"], "Вера");
  EXPECT_TRUE(b[2]["ok"]["aiEdit"]["eligible"]) << b[2].dump();
}

TEST(CreatorAiEdit, ApplyRefusalsAndTheListedName) {
  TempDir dir;
  auto saved = invoke(dir.path(), with_key({call("save_generated_character", {{"request", save_request()}})}));
  const std::string id = answers(saved).at(1)["ok"]["id"].get<std::string>();
  // Creating the chat and starting the edit don't need the model, so no key is set in this run.
  auto start = answers(
      invoke(dir.path(), {call("create_chat", {{"characterId", id}}), call("character_ai_edit_start", {{"id", id}})}));
  const json draft = start.at(1)["ok"];

  // The listed name differs from the card's: the chats carry the listed one.
  sql(dir.path(), "UPDATE characters SET name = 'Ника (старое)' WHERE id = '" + id +
                      "';"
                      "UPDATE chats SET title = 'Ника (старое)' WHERE character_id = '" +
                      id + "'");
  // The card still says "Ника" at this point, while the row and the chat title say "Ника
  // (старое)".
  json renamed = draft;
  renamed["name"] = "Вера";
  // The calls build on each other within one run: the fourth gives the card a dialogue example,
  // which is why the last apply is refused although the first one succeeded.
  auto r = answers(
      invoke(dir.path(), {call("apply_character_ai_edit", {{"id", id}, {"draft", renamed}}), call("list_chats"),
                          call("apply_character_ai_edit", {{"id", "nope"}, {"draft", draft}}),
                          call("update_character_text", {{"id", id}, {"path", "mes_example"}, {"text", "<START>"}}),
                          call("apply_character_ai_edit", {{"id", id}, {"draft", draft}})}));
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r[0], json({{"ok", nullptr}}));
  EXPECT_EQ(r[1]["ok"][0]["title"], "Вера");
  EXPECT_EQ(r[2]["err"], "Персонаж не найден");
  EXPECT_EQ(r[4]["err"], "ИИ-правка недоступна для карточек с примером диалога.");

  // A lone brace is not valid JSON, so the card can no longer be parsed.
  sql(dir.path(), "UPDATE characters SET raw_json = '{' WHERE id = '" + id + "'");
  auto bad = answers(invoke(dir.path(), {call("apply_character_ai_edit", {{"id", id}, {"draft", draft}})}));
  // Only the fixed beginning is compared, because the rest is the parser's own message.
  EXPECT_TRUE(bad.at(0)["err"].get<std::string>().starts_with("Повреждён JSON карточки: ")) << bad.at(0).dump();
}

// An adult-content card never leaves the AI edit with an age under 18: the
// apply is refused inside its transaction, and the refine before the model
// is paid for (or after, when the model's answer is the minor one).
TEST(CreatorAiEdit, AnAdultCardKeepsAnAdultAge) {
  constexpr std::string_view adult_only = "Персонаж для взрослого контента должен быть не младше 18 лет.";
  TempDir dir;
  FakeModelService svc;
  // The reply holds nothing but an age, so the rest of the draft stays as it was sent.
  svc.on_completion_containing("Сделай младше", ScriptedReply::completion(R"({"age":16})"));
  json request = save_request();
  request["nsfw"] = true;
  auto saved = invoke(dir.path(), with_key({call("save_generated_character", {{"request", request}})}));
  const std::string id = answers(saved).at(1)["ok"]["id"].get<std::string>();
  const auto start =
      answers(invoke(dir.path(), {call("character_ai_edit_start", {{"id", id}}), call("get_character", {{"id", id}})}));
  ASSERT_EQ(start.size(), 2u);
  const json draft = start[0]["ok"];
  const json stored = start[1]["ok"];
  ASSERT_EQ(draft["age"], 25) << draft.dump();

  json minor = draft;
  minor["age"] = 17;
  // A second change beside the age: if the refused apply had written any part of the draft, the
  // comparison with the stored character would show it.
  minor["personality"] = "Другая";
  json adult = draft;
  // 18 is the lowest age accepted, 17 the highest refused, so the two drafts sit on either side of
  // the limit.
  adult["age"] = 18;
  const auto applied = answers(
      invoke(dir.path(),
             {call("apply_character_ai_edit", {{"id", id}, {"draft", minor}}), call("get_character", {{"id", id}}),
              call("apply_character_ai_edit", {{"id", id}, {"draft", adult}}), call("get_character", {{"id", id}})}));
  ASSERT_EQ(applied.size(), 4u);
  EXPECT_EQ(applied[0]["err"], adult_only) << applied[0].dump();
  EXPECT_EQ(applied[1]["ok"], stored);
  EXPECT_EQ(applied[2], json({{"ok", nullptr}})) << applied[2].dump();
  // The age line in the description follows the draft's new age, and the text after it is kept.
  EXPECT_EQ(applied[3]["ok"]["card"]["description"], "Пол: женщина.\nВозраст: 18.\n\nРыжая.");

  // A minor draft of an adult card: refused before any request reaches the model.
  const auto first = answers(invoke(
      dir.path(),
      with_key({call("character_ai_edit_refine", {{"nsfw", true}, {"draft", minor}, {"instruction", "Сделай младше"}})},
               svc.base_url())));
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[2]["err"], adult_only) << first[2].dump();
  // No request was recorded, so the refusal came from the draft alone.
  EXPECT_TRUE(svc.requests().empty());

  // The model's answer is the minor one: refused for an adult card only.
  const auto answered = answers(invoke(
      dir.path(),
      with_key(
          {call("character_ai_edit_refine", {{"nsfw", true}, {"draft", adult}, {"instruction", "Сделай младше"}}),
           call("character_ai_edit_refine", {{"nsfw", false}, {"draft", adult}, {"instruction", "Сделай младше"}})},
          svc.base_url())));
  ASSERT_EQ(answered.size(), 4u);
  EXPECT_EQ(answered[2]["err"], adult_only) << answered[2].dump();
  EXPECT_EQ(answered[3]["ok"]["age"], 16) << answered[3].dump();
  // Both calls reached the model, including the one refused after its answer.
  EXPECT_EQ(svc.request_count(), 2u);
}

TEST(CreatorAiEdit, ApplyWaitsForARunningTranslation) {
  TempDir dir;
  FakeModelService svc;
  ScriptedReply silent;
  // The service holds back even the headers, which keeps the translation running for as long as
  // the test needs it.
  silent.stall_before_headers = true;
  svc.on_completion([silent](const test::RecordedRequest&) { return silent; });
  // One command has to stay pending while others are called, so the test needs one running app
  // instead of a run for each step.
  AppSession session(dir.path());
  ASSERT_TRUE(session.call("set_api_key", {{"key", "sk-test"}}).ok);
  ASSERT_TRUE(
      session.call("save_settings", {{"settings", {{"baseUrl", svc.base_url()}, {"translationModel", "m"}}}}).ok);
  const auto saved = session.call("save_generated_character", {{"request", save_request()}});
  ASSERT_TRUE(saved.ok) << saved.value.dump();
  const std::string id = saved.value["id"].get<std::string>();
  const auto draft = session.call("character_ai_edit_start", {{"id", id}});
  ASSERT_TRUE(draft.ok);

  auto translation = session.start("translate_character", {{"id", id}, {"lang", "en"}});
  // Once the request has arrived, the translation is surely under way. Without this wait the apply
  // could come first and succeed.
  ASSERT_TRUE(svc.wait_for_requests(1));
  const auto refused = session.call("apply_character_ai_edit", {{"id", id}, {"draft", draft.value}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value,
            "Сейчас идёт перевод этого персонажа. Дождитесь его окончания или отмените перевод, "
            "затем примените правку.");
  ASSERT_TRUE(session.call("cancel_translate", {{"id", id}}).ok);
  // The cancelled command has to end while the service is still silent, so it can't be waiting for
  // the answer.
  ASSERT_EQ(translation.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  // The same draft that was refused is accepted once the translation has ended.
  EXPECT_TRUE(session.call("apply_character_ai_edit", {{"id", id}, {"draft", draft.value}}).ok);
  // The release comes last: done earlier, an answer from the service could end the translation in
  // place of the cancel.
  svc.release();
}

}  // namespace
}  // namespace vennic::testing
