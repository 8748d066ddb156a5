// The wizard's model commands through vennic-invoke against the fake model
// service: records answered as the model gave them, the strict personality
// variants, the final character's openings, the adults-only refusal and
// the argument errors. The request texts are pinned by the golden test.
#include <gtest/gtest.h>

#include "creator/wizard.h"
#include "fake_model_service.h"
#include "invoke.h"

namespace vennic::testing {
namespace {

using nlohmann::json;
using test::FakeModelService;
using test::ScriptedReply;

// Fills in the whole context so a test can vary just the brief, the adult flag and the age. The
// brief doubles as the routing key: the test below picks the model's answer by the brief that
// shows up in the request body. The defaults stay clear of the age refusal.
json context(std::string brief, bool nsfw = false, int age = 25) {
  return {{"name", "Ника"},
          {"age", age},
          {"nsfw", nsfw},
          {"gender", "female"},
          {"brief", std::move(brief)},
          {"appearance", "a"},
          {"clothing", "c"},
          {"relationHer", "h"},
          {"relationUser", "u"},
          {"maritalStatus", "m"},
          {"situation", "s"},
          {"storyDirection", "any"},
          {"characterDirection", "any"}};
}

// A chosen variant with the fields the final-character command requires. It leaves out "intimate",
// so that field is optional in the argument as well as in the model's answer.
const json kPersonality = {{"title", "T"}, {"personality", "P"}, {"behavior", "B"},
                           {"style", "S"}, {"work", "W"},        {"legend", "L"}};

// Keys match byte for byte: "Romance" and " romance" are neither lowercased nor trimmed, so they
// get the same label as "any", and so does an empty key.
TEST(CreatorWizard, DirectionLabelsCompareKeysUnchanged) {
  const std::vector<std::pair<std::string, std::string>> cases = {{"normal", "ordinary everyday life"},
                                                                  {"romance", "romance and emotional intimacy"},
                                                                  {"passion", "strong mutual attraction and passion"},
                                                                  {"explicit", "explicit adult content"},
                                                                  {"kinky", "kinky adult content"},
                                                                  {"shy", "shy and reserved"},
                                                                  {"confident", "confident and self-assured"},
                                                                  {"bold", "bold and provocative"},
                                                                  {"free", "free-spirited and uninhibited"},
                                                                  {"any", "any suitable direction"},
                                                                  {"Romance", "any suitable direction"},
                                                                  {" romance", "any suitable direction"},
                                                                  {"", "any suitable direction"}};
  for (const auto& [key, want] : cases) EXPECT_EQ(creator::direction_label(key), want) << key;
}

// One invocation carries all the calls, and a[i] is the answer to the i-th of them, the two setup
// calls being 0 and 1. Adding or moving a call shifts the indexes below.
TEST(CreatorWizard, AnswersAsTheModelGaveThem) {
  TempDir dir;
  FakeModelService svc;
  // Ties an answer to a brief. The trailing "\\n" is a backslash and an n, as the JSON body spells
  // a line feed; without it the rule for "sit" would also match "sit-empty", and "pers" would
  // match "pers-bad".
  auto rule = [&](const std::string& brief, std::string answer) {
    // The line ends the block: a line feed (escaped in the JSON body) follows.
    svc.on_completion_containing("Creative brief from the player: " + brief + "\\n", ScriptedReply::completion(answer));
  };
  // Prose before the object is skipped, blanks inside a value survive, and the two absent fields
  // come back as empty strings.
  rule("rel", "Конечно!\n{\"her\":\" коллега \"}");
  rule("sit", R"({"situations":["1","2","3","4","5"," 6 "]})");
  rule("sit-empty", "{}");
  rule("pers", R"({"options":[{"title":"T","personality":"P","behavior":"B","style":"S","work":"W","legend":"L"}]})");
  // "work" is missing here. Unlike the relation fields it has no default, so the whole answer is
  // refused instead of being filled in.
  rule("pers-bad", R"({"options":[{"title":"T","personality":"P","behavior":"B","style":"S","legend":"L"}]})");
  // Six openings go in and four come out: "2" is dropped for its blank text, then 1, 3, the
  // untitled one and 5 fill the limit, so 6 is cut. Openings are trimmed while description and
  // tags keep their blanks. firstMes becomes the first kept opening's text, "a", not "ignored".
  rule("fin-many", R"({"description":" d ","tags":[" x "],"firstMes":"ignored","openings":[)"
                   R"({"title":" 1 ","text":" a "},{"title":"2","text":"  "},{"title":"3","text":"c"},)"
                   R"({"title":"","text":"d"},{"title":"5","text":"e"},{"title":"6","text":"f"}]})");
  // The one opening is blank and there is no firstMes to fall back on, so the command fails.
  rule("fin-none", R"({"description":"d","openings":[{"title":"t","text":" "}]})");
  // With no openings, the trimmed firstMes becomes the single opening under a default title.
  rule("fin-first", R"({"firstMes":"  Привет  "})");

  const auto r = run_invoke(
      dir.path(),
      {call("set_api_key", {{"key", "sk-test"}}), call("save_settings", {{"settings", {{"baseUrl", svc.base_url()}}}}),
       call("suggest_relations", {{"context", context("rel")}}),
       call("suggest_situations", {{"context", context("sit")}}),
       call("suggest_situations", {{"context", context("sit-empty")}}),
       call("suggest_personalities", {{"context", context("pers")}}),
       call("suggest_personalities", {{"context", context("pers-bad")}}),
       call("generate_final_character", {{"context", context("fin-many")}, {"personality", kPersonality}}),
       call("generate_final_character", {{"context", context("fin-none")}, {"personality", kPersonality}}),
       call("generate_final_character", {{"context", context("fin-first")}, {"personality", kPersonality}}),
       call("suggest_relations", {{"context", context("rel", true, 17)}}),
       call("suggest_relations", {{"context", json::object()}}),
       call("generate_final_character", {{"context", context("x")}, {"personality", {{"title", "T"}}}})},
      {"--memory-secrets"});
  const auto a = answers(r);
  // Fatal on purpose: the checks below index into a, and a short list would make them read past
  // its end.
  ASSERT_EQ(a.size(), 13u) << r.raw;
  EXPECT_EQ(a[2]["ok"], json({{"her", " коллега "}, {"user", ""}, {"marital", ""}}));
  EXPECT_EQ(a[3]["ok"], json({{"situations", {"1", "2", "3", "4", "5", " 6 "}}}));
  EXPECT_EQ(a[4]["ok"], json({{"situations", json::array()}}));
  EXPECT_EQ(a[5]["ok"]["options"][0]["intimate"], "");
  EXPECT_TRUE(a[6]["err"].get<std::string>().starts_with("Не удалось разобрать ответ ИИ: missing field `work`"))
      << a[6].dump();
  EXPECT_EQ(a[7]["ok"], json({{"description", " d "},
                              {"personality", ""},
                              {"scenario", ""},
                              {"openings",
                               {{{"title", "1"}, {"text", "a"}},
                                {{"title", "3"}, {"text", "c"}},
                                {{"title", ""}, {"text", "d"}},
                                {{"title", "5"}, {"text", "e"}}}},
                              {"firstMes", "a"},
                              {"tags", {" x "}}}));
  EXPECT_EQ(a[8]["err"], "Модель не вернула первое сообщение. Попробуйте ещё раз.");
  EXPECT_EQ(a[9]["ok"]["openings"], json({{{"title", "Начало"}, {"text", "Привет"}}}));
  EXPECT_EQ(a[10]["err"], "Персонаж для взрослого контента должен быть не младше 18 лет.");
  EXPECT_EQ(a[11]["err"], "invalid args `context` for command `suggest_relations`: missing field `name`");
  EXPECT_EQ(a[12]["err"],
            "invalid args `personality` for command `generate_final_character`: missing field `personality`");
  // Thirteen calls less two for setup, one under-age refusal and two argument errors leave eight.
  EXPECT_EQ(svc.request_count(), 8u);  // the refused and invalid calls asked nothing
}

}  // namespace
}  // namespace vennic::testing
