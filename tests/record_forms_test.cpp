// The exact JSON text of every record kind the commands answer, pinned to
// the byte: key order, number forms (unsigned, negative, a fraction, a whole
// double), nulls, nested records and lists. Any change to how a record is
// written shows here first.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/commands.h"
#include "card/card.h"
#include "creator/records.h"
#include "models/json_text.h"
#include "models/records.h"
#include "settings/settings.h"
#include "update/update.h"

namespace vennic {
namespace {

using models::to_json_text;

// The texts as they are written today (captured before the writers were
// folded into member tables), one per record kind.
constexpr std::pair<std::string_view, std::string_view> kWritten[] = {
    {"Message",
     R"({"id":"m1","role":"assistant","content":"Привет \"мир\"\n","createdAt":"2026-12-19T10:00:00.000+00:00"})"},
    {"ChatSettings",
     R"({"model":"org/model","replyLength":"long","maxTokens":4294967295,"userName":"Я","userAge":"","userDescription":"desc","authorNote":"note"})"},
    {"ChatSummary",
     R"({"id":"c1","characterId":"k1","title":"T","characterName":"Name","avatar":null,"updatedAt":"u","lastMessage":"last","pinned":true,"greetingIndex":-2})"},
    {"CharacterSummary",
     R"({"id":"k1","name":"Имя","avatar":"data:image/png;base64,AA==","tags":["a","b"],"specVersion":"V2","nsfw":false,"translatedLangs":[],"greetingCount":18446744073709551615,"createdAt":"t"})"},
    {"AiEditInfo", R"({"eligible":false,"reason":"нельзя"})"},
    {"CharacterDetail",
     R"({"id":"k1","name":"Имя","avatar":null,"specVersion":"V3","nsfw":true,"card":{"z":1,"a":null},"translations":{"en":{"altGreeting:0":"g","lore:0:key:1":"k"},"ru":{"name":"Имя"}},"translatedLangs":["ru"],"greetingCount":3,"createdAt":"t","aiEdit":{"eligible":true,"reason":""}})"},
    {"ChatDetail",
     R"({"chat":{"id":"c1","characterId":"k1","title":"T","characterName":"Name","avatar":null,"updatedAt":"u","lastMessage":"last","pinned":true,"greetingIndex":-2},"character":{"id":"k1","name":"Имя","avatar":"data:image/png;base64,AA==","tags":["a","b"],"specVersion":"V2","nsfw":false,"translatedLangs":[],"greetingCount":18446744073709551615,"createdAt":"t"},"messages":[{"id":"m1","role":"assistant","content":"Привет \"мир\"\n","createdAt":"2026-12-19T10:00:00.000+00:00"},{"id":"m1","role":"assistant","content":"Привет \"мир\"\n","createdAt":"2026-12-19T10:00:00.000+00:00"}],"settings":{"model":"org/model","replyLength":"long","maxTokens":4294967295,"userName":"Я","userAge":"","userDescription":"desc","authorNote":"note"}})"},
    {"ImportOutcome",
     R"({"fileName":"a.png","character":{"id":"k1","name":"Имя","avatar":"data:image/png;base64,AA==","tags":["a","b"],"specVersion":"V2","nsfw":false,"translatedLangs":[],"greetingCount":18446744073709551615,"createdAt":"t"},"duplicate":true,"error":null})"},
    {"ImportOutcome/failed", R"({"fileName":"b.png","character":null,"duplicate":false,"error":"boom"})"},
    {"DefaultPrompts", R"({"rules":"r","voice":"","style":"s"})"},
    {"SecurityStatus", R"({"pinEnabled":true,"locked":false})"},
    {"ModelInfo", R"({"id":"m","ownedBy":null})"},
    {"ModelInfo/owned", R"({"id":"m","ownedBy":"o"})"},
    {"Progress", R"({"characterId":"k1","done":0,"total":7})"},
    {"StreamEvent/delta", R"({"type":"delta","text":"при"})"},
    {"StreamEvent/done",
     R"({"type":"done","message":{"id":"m1","role":"assistant","content":"Привет \"мир\"\n","createdAt":"2026-12-19T10:00:00.000+00:00"}})"},
    {"StreamEvent/error", R"({"type":"error","message":"x"})"},
    {"StreamEvent/cancelled", R"({"type":"cancelled"})"},
    {"CardView",
     R"({"name":"N","nickname":"","description":"","personality":"","scenario":"","firstMes":"hi","mesExample":"","creatorNotes":"","systemPrompt":"","postHistoryInstructions":"","alternateGreetings":["g1",""],"groupOnlyGreetings":[],"tags":["t"],"creator":"","characterVersion":"","lore":[{"keys":["k1","k2"],"content":"c","enabled":false,"insertionOrder":-5,"name":"n","comment":"cm"},{"keys":[],"content":"","enabled":true,"insertionOrder":100,"name":"","comment":""}]})"},
    {"CardView/empty",
     R"({"name":"","nickname":"","description":"","personality":"","scenario":"","firstMes":"","mesExample":"","creatorNotes":"","systemPrompt":"","postHistoryInstructions":"","alternateGreetings":[],"groupOnlyGreetings":[],"tags":[],"creator":"","characterVersion":"","lore":[]})"},
    {"Settings",
     R"({"targetLang":"ru","translationModel":"","chatModel":"","userName":"Пользователь","userAge":"","userDescription":"","temperature":0.85,"maxTokens":900,"defaultReplyLength":"medium","theme":"system","baseUrl":"https://nano-gpt.com/api/v1","promptRules":"","promptVoice":"","promptStyle":"","chatBackdrop":"on","telemetryEnabled":true,"lockAutoMinutes":5})"},
    {"Settings/changed",
     R"({"targetLang":"ru","translationModel":"","chatModel":"","userName":"","userAge":"","userDescription":"","temperature":1.0,"maxTokens":0,"defaultReplyLength":"medium","theme":"system","baseUrl":"https://nano-gpt.com/api/v1","promptRules":"","promptVoice":"","promptStyle":"","chatBackdrop":"on","telemetryEnabled":false,"lockAutoMinutes":5})"},
    {"ReleaseEntry",
     R"({"version":"1.2.0","publishedAt":"2026-12-01","title":"Title","notes":["a","b"],"downloadUrl":"https://x/y","mandatory":true})"},
    {"UpdateCheck",
     R"({"currentVersion":"1.0.0","latestVersion":"1.2.0","updateAvailable":true,"required":false,"downloadUrl":"https://x/y","notes":"n","publishedAt":"2026-12-01","mandatory":false,"minimumVersion":"0.9.0","releases":[{"version":"1.2.0","publishedAt":"2026-12-01","title":"Title","notes":["a","b"],"downloadUrl":"https://x/y","mandatory":true},{"version":"","publishedAt":"","title":"","notes":[],"downloadUrl":"","mandatory":false}]})"},
    {"StartupRoute", R"({"characterId":null,"chatId":"c1"})"},
    {"OpeningStage", R"({"title":"t","text":"x"})"},
    {"PhotoAnalysis", R"({"appearance":"a","clothing":"c","age":4294967295})"},
    {"QuickCharacterDraft",
     R"({"name":"n","age":25,"gender":"f","description":"d","personality":"p","scenario":"s","openings":[{"title":"t","text":"x"}],"firstMes":"m","tags":["t1"]})"},
    {"AiEditDraft",
     R"({"name":"n","age":null,"gender":null,"description":"d","personality":"p","scenario":"s","openings":[],"firstMes":"m","tags":[]})"},
    {"AiEditDraft/given",
     R"({"name":"n","age":30,"gender":"m","description":"","personality":"","scenario":"","openings":[],"firstMes":"","tags":[]})"},
    {"PersonalityOption",
     R"({"title":"t","personality":"p","behavior":"b","style":"s","work":"w","legend":"l","intimate":"i"})"},
    {"PersonalityOptions",
     R"({"options":[{"title":"t","personality":"p","behavior":"b","style":"s","work":"w","legend":"l","intimate":"i"}]})"},
    {"SituationOptions", R"({"situations":["a","b"]})"},
    {"RelationSuggestion", R"({"her":"h","user":"u","marital":"m"})"},
    {"FinalCharacter",
     R"({"description":"d","personality":"p","scenario":"s","openings":[{"title":"t","text":"x"}],"firstMes":"m","tags":["t"]})"},
    {"CreatorContext",
     R"({"name":"n","age":255,"nsfw":true,"gender":"f","brief":"b","appearance":"a","clothing":"c","relationHer":"rh","relationUser":"ru","maritalStatus":"ms","situation":"s","storyDirection":"sd","characterDirection":"cd"})"},
    {"SaveCharacterRequest",
     R"({"name":"n","age":20,"nsfw":false,"gender":"f","image":"img","description":"d","personality":"p","scenario":"s","firstMes":"m","alternateGreetings":["g"],"tags":[]})"},
};

// Builds one sample of each kind and returns its name and text in the order of kWritten. The test
// pairs the two lists by position, so a new record needs an entry at the same place in both.
std::vector<std::pair<std::string, std::string>> written_forms() {
  std::vector<std::pair<std::string, std::string>> out;
  // For records checked here only through their JSON tree. The text is made at once, so a sample
  // can be changed and added again under another name.
  auto add = [&out](std::string kind, const json::OrderedJson& tree) {
    out.emplace_back(std::move(kind), json::dump(tree));
  };
  // Records with a text form are written both ways; the two must agree, so
  // only the text is pinned and the tree is checked against it.
  auto both = [&out](std::string kind, const auto& v) {
    const std::string text = to_json_text(v);
    // A disagreement between the two writers is reported under the kind's name but does not stop
    // the run; the text still goes on to be compared with the pinned one.
    EXPECT_EQ(json::dump(models::to_json(v)), text) << kind;
    out.emplace_back(std::move(kind), text);
  };

  const models::Message message{"m1", "assistant", "Привет \"мир\"\n", "2026-12-19T10:00:00.000+00:00"};
  // 4294967295 is the largest 32-bit unsigned number; a writer that passed it through a signed
  // 32-bit type would print -1. The empty age must stay in the text as "".
  const models::ChatSettings chat_settings{"org/model", "long", 4294967295u, "Я", "", "desc", "note"};
  // Covers an absent avatar, which is written as null and not left out, and a negative greeting
  // index. The samples are filled by position, so reordering a struct's members can change what
  // these values mean.
  const models::ChatSummary chat{"c1", "k1", "T", "Name", std::nullopt, "u", "last", true, -2};
  // The greeting count is the largest 64-bit unsigned number. Written as signed it would become
  // -1, and passed through a double it would lose its last digits.
  const models::CharacterSummary character{
      "k1", "Имя", std::string("data:image/png;base64,AA=="), {"a", "b"}, "V2", false, {}, 18446744073709551615ull,
      "t"};
  both("Message", message);
  both("ChatSettings", chat_settings);
  both("ChatSummary", chat);
  both("CharacterSummary", character);
  both("AiEditInfo", models::AiEditInfo{false, "нельзя"});
  // The card must start as an object and the translations start empty; the lines below fill both
  // in an order chosen to show how each is written.
  models::CharacterDetail detail{"k1",   "Имя", std::nullopt, "V3",      true, json::OrderedJson::object(), {},
                                 {"ru"}, 3,     "t",          {true, ""}};
  // "z" goes in before "a" and must come out first, because the card keeps the order of insertion.
  // The null value under "a" must be kept too.
  detail.card["z"] = 1;
  detail.card["a"] = nullptr;
  // Translations behave the other way: "ru" is added before "en" but written after it, and
  // "altGreeting:0" comes out before "lore:0:key:1" though it was added last. Their keys are
  // sorted at both levels.
  detail.translations["ru"]["name"] = "Имя";
  detail.translations["en"]["lore:0:key:1"] = "k";
  detail.translations["en"]["altGreeting:0"] = "g";
  both("CharacterDetail", detail);
  // Nests the samples made above, so their texts must appear inside this one unchanged. The
  // message is given twice to show how list items are separated.
  both("ChatDetail", models::ChatDetail{chat, character, {message, message}, chat_settings});
  // A finished import has a null error and a failed one a null character; both keys are present in
  // either case.
  both("ImportOutcome", models::ImportOutcome{"a.png", character, true, std::nullopt});
  both("ImportOutcome/failed", models::ImportOutcome{"b.png", std::nullopt, false, std::string("boom")});
  both("DefaultPrompts", models::DefaultPrompts{"r", "", "s"});
  both("SecurityStatus", models::SecurityStatus{true, false});
  both("ModelInfo", models::ModelInfo{"m", std::nullopt});
  both("ModelInfo/owned", models::ModelInfo{"m", std::string("o")});
  both("Progress", models::Progress{"k1", 0, 7});
  // The four events share the "type" key and differ in what follows it. "message" holds a whole
  // record in "done" but a plain string in "error", and "cancelled" has nothing beyond its type.
  both("StreamEvent/delta", models::StreamEvent::delta("при"));
  both("StreamEvent/done", models::StreamEvent::done(message));
  both("StreamEvent/error", models::StreamEvent::error("x"));
  both("StreamEvent/cancelled", models::StreamEvent::cancelled());
  // An empty list must be "[]" and not null. This is checked on the spot and not added to the
  // result, so it has no entry in kWritten.
  EXPECT_EQ(to_json_text(std::vector<models::ModelInfo>{}), "[]");

  card::CardView view;
  view.name = "N";
  view.first_mes = "hi";
  // The empty greeting must survive as "" in the list, not be dropped.
  view.alternate_greetings = {"g1", ""};
  view.tags = {"t"};
  // The first lore entry sets all six members, with a negative order and enabled off. The second
  // is left at its defaults, which fixes them in the text: enabled, with an insertion order of
  // 100.
  view.lore = {card::LoreEntry{{"k1", "k2"}, "c", false, -5, "n", "cm"}, card::LoreEntry{}};
  add("CardView", card::to_json(view));
  // An untouched card still writes all its keys, with "" for texts and [] for lists.
  add("CardView/empty", card::to_json(card::CardView{}));

  settings::Settings s;
  // Pins the default settings as well as their form: changing a default, such as the temperature
  // of 0.85 or the 900 tokens, fails here until the expected text is changed with it.
  add("Settings", settings::to_json(s));
  // A whole double must keep its fraction and be written as 1.0, not 1.
  s.temperature = 1.0;
  s.max_tokens = 0;
  s.telemetry_enabled = false;
  // The default name is not empty, so this shows that a cleared name is written as "" and not
  // replaced by the default.
  s.user_name = "";
  add("Settings/changed", settings::to_json(s));

  const update::ReleaseEntry release{"1.2.0", "2026-12-01", "Title", {"a", "b"}, "https://x/y", true};
  add("ReleaseEntry", update::to_json(release));
  // The releases are the filled sample and a default one, which must be written with empty texts,
  // an empty list and false, not as null.
  add("UpdateCheck",
      update::to_json(update::UpdateCheck{
          "1.0.0", "1.2.0", true, false, "https://x/y", "n", "2026-12-01", false, "0.9.0", {release, {}}}));

  // With no character to open, characterId is null beside the chat's id; the key is not left out.
  add("StartupRoute", app::route_json({std::nullopt, std::string("c1")}));

  const creator::OpeningStage stage{"t", "x"};
  add("OpeningStage", creator::to_json(stage));
  // The age is the 32-bit maximum again, now through the creator records' own writer.
  add("PhotoAnalysis", creator::to_json(creator::PhotoAnalysis{"a", "c", 4294967295u}));
  add("QuickCharacterDraft",
      creator::to_json(creator::QuickCharacterDraft{"n", 25, "f", "d", "p", "s", {stage}, "m", {"t1"}}));
  // Age and gender are optional in this record and become null when absent. The next sample gives
  // both and empties the other texts except the name, to show that an empty text stays "" and does
  // not become null.
  add("AiEditDraft",
      creator::to_json(creator::AiEditDraft{"n", std::nullopt, std::nullopt, "d", "p", "s", {}, "m", {}}));
  add("AiEditDraft/given", creator::to_json(creator::AiEditDraft{"n", 30u, std::string("m"), "", "", "", {}, "", {}}));
  // The seven values all differ, so two members written under each other's keys would be seen.
  const creator::PersonalityOption option{"t", "p", "b", "s", "w", "l", "i"};
  add("PersonalityOption", creator::to_json(option));
  // The outer braces make the record and the inner ones its list. The text is an object with an
  // "options" key, not a bare array.
  add("PersonalityOptions", creator::to_json(creator::PersonalityOptions{{option}}));
  add("SituationOptions", creator::to_json(creator::SituationOptions{{"a", "b"}}));
  add("RelationSuggestion", creator::to_json(creator::RelationSuggestion{"h", "u", "m"}));
  add("FinalCharacter", creator::to_json(creator::FinalCharacter{"d", "p", "s", {stage}, "m", {"t"}}));
  // The values abbreviate their keys where one letter would not tell neighbours apart: "rh" and
  // "ru" for the two relations, and "s", "sd" and "cd" for the situation and the two directions.
  add("CreatorContext",
      creator::to_json(creator::CreatorContext{"n", 255, true, "f", "b", "a", "c", "rh", "ru", "ms", "s", "sd", "cd"}));
  add("SaveCharacterRequest",
      creator::to_json(creator::SaveCharacterRequest{"n", 20, false, "f", "img", "d", "p", "s", "m", {"g"}, {}}));
  return out;
}

TEST(RecordForms, EveryRecordKindIsWrittenToTheByte) {
  const auto forms = written_forms();
  // Must stop the test when the counts differ, since the loop below indexes kWritten by the
  // position in forms and could run past its end.
  ASSERT_EQ(forms.size(), std::size(kWritten));
  for (std::size_t i = 0; i < forms.size(); ++i) {
    // The names are compared too, so a sample added out of order shows as a wrong name and not
    // just as a puzzling text.
    EXPECT_EQ(forms[i].first, kWritten[i].first);
    EXPECT_EQ(forms[i].second, kWritten[i].second) << forms[i].first;
  }
}

}  // namespace
}  // namespace vennic
