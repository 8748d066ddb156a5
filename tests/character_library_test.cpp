// Black-box tests of the library's read side: list order, translated
// names, avatars, the detail with translations and the AI-edit verdict,
// damaged rows, and picture data URLs.
#include <filesystem>

#include <gtest/gtest.h>

#include "card_fixtures.h"
#include "invoke.h"

namespace vennic::testing {
namespace {

using nlohmann::json;

const std::vector<std::string> kArgs = {"--memory-secrets"};

// Writes the row straight into the database file, so the tables must already exist: call it only
// after some run has created them, as the tests here do by importing first. Model and time are
// fixed because no test looks at them.
void translate(const TempDir& data, const std::string& id, const std::string& lang, const std::string& path,
               const std::string& text) {
  sql(data.path(),
      "INSERT INTO translations (character_id, lang, field_path, text, model, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, 'test', '2024-01-01T00:00:00+00:00')",
      {id, lang, path, text});
}

TEST(CharacterLibrary, ListsNewestFirstWithTranslatedNamesInTheSettingsLanguage) {
  TempDir data, files;
  // A fresh data directory must answer with an empty array under "ok", not null. This run also
  // creates the database.
  EXPECT_EQ(answers(run_invoke(data.path(), {call("list_characters")}, kArgs))[0], json({{"ok", json::array()}}));
  const auto ids =
      import_all(data, files, {v2_card("Anna"), v2_card("Boris"), v2_card("Clara"), v2_card("Dmitri"), v2_card("Eva")});
  // Newest first gives Boris, Dmitri, Clara, Anna, Eva. Dmitri is half a second later than Clara,
  // and comparing the texts agrees with comparing the times, since '.' sorts after '+'.
  const char* times[] = {"2024-01-01T00:00:00+00:00", "2024-03-01T00:00:00+00:00", "2024-02-01T00:00:00+00:00",
                         "2024-02-01T00:00:00.5+00:00", "2023-12-31T23:59:59+00:00"};
  // The times are overwritten because cards imported in one go have no spacing a test could rely
  // on. times[i] belongs to ids[i].
  for (std::size_t i = 0; i < ids.size(); ++i)
    sql(data.path(), "UPDATE characters SET created_at = ?1 WHERE id = ?2", {times[i], ids[i]});
  sql(data.path(), "INSERT INTO settings (key, value) VALUES ('app', '{\"targetLang\":\"en\"}')");
  translate(data, ids[0], "en", "name", "Anne");       // shown
  translate(data, ids[1], "en", "name", "   ");        // blank: column kept
  translate(data, ids[2], "en", "name", "  Klara  ");  // shown with its spaces
  translate(data, ids[3], "de", "name", "Dimitri");    // other language only
  // A translated description leaves the name alone but still counts as a language. "en" is
  // inserted before "de", yet the list must report de, en, so insertion order does not pass.
  translate(data, ids[4], "en", "description", "x");
  translate(data, ids[4], "de", "description", "y");

  auto a = answers(run_invoke(data.path(), {call("list_characters")}, kArgs));
  ASSERT_EQ(a.size(), 1u);
  const json& list = a[0]["ok"];
  ASSERT_EQ(list.size(), 5u);
  std::vector<std::string> names;
  for (const auto& s : list) names.push_back(s["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"Boris", "Dmitri", "  Klara  ", "Anne", "Eva"}));
  // Dmitri keeps his own name because the setting asks for "en", while translatedLangs still
  // reports the "de" row.
  EXPECT_EQ(list[1]["translatedLangs"], json({"de"}));
  EXPECT_EQ(list[4]["translatedLangs"], json({"de", "en"}));
  EXPECT_EQ(list[0]["createdAt"], "2024-03-01T00:00:00+00:00");
  // Keys in record order.
  const auto raw = run_invoke(data.path(), {call("list_characters")}, kArgs).raw;
  // Key order is looked up in the raw text because nlohmann::json sorts keys when it parses, which
  // would hide a wrong order.
  EXPECT_NE(raw.find(R"({"id":")"), std::string::npos);
  EXPECT_NE(raw.find(R"("specVersion":"V2","nsfw":false,"translatedLangs":)"), std::string::npos) << raw;
}

TEST(CharacterLibrary, AvatarIsNullWithoutAReadableThumbnail) {
  TempDir data, files;
  const auto ids = import_all(data, files, {v2_card("A"), v2_card("B"), v2_card("C"), v2_card("D")});
  // Three ways to lose a thumbnail: no path in the row, no file at the path, and a file of zero
  // bytes. D stays untouched as the control.
  sql(data.path(), "UPDATE characters SET avatar_path = NULL WHERE id = ?1", {ids[0]});
  std::filesystem::remove(data.path() + "/avatars/" + ids[1] + "_thumb.jpg");
  std::filesystem::resize_file(data.path() + "/avatars/" + ids[2] + "_thumb.jpg", 0);
  auto a = answers(run_invoke(
      data.path(),
      {call("list_characters"), call("get_character", {{"id", ids[1]}}), call("get_character", {{"id", ids[3]}})},
      kArgs));
  ASSERT_EQ(a.size(), 3u);
  std::map<std::string, json> by_id;
  // Keyed by id, so the checks don't depend on the order in which the list returns the four cards.
  for (const auto& s : a[0]["ok"]) by_id[s["id"]] = s["avatar"];
  EXPECT_TRUE(by_id[ids[0]].is_null());
  EXPECT_TRUE(by_id[ids[1]].is_null());
  EXPECT_TRUE(by_id[ids[2]].is_null());
  EXPECT_TRUE(by_id[ids[3]].get<std::string>().starts_with("data:image/jpeg;base64,"));
  EXPECT_TRUE(a[1]["ok"]["avatar"].is_null());
  EXPECT_EQ(a[2]["ok"]["avatar"], by_id[ids[3]]);
  // The list's text is what the record writer makes of the same value:
  // compact, keys in record order, the data URL in its place.
  const auto raw = run_invoke(data.path(), {call("list_characters")}, kArgs).raw;
  // Cuts out the one output line that answers with an array, without its newline, since other
  // lines may surround it.
  const auto from = raw.find("{\"ok\":[");
  ASSERT_NE(from, std::string::npos) << raw;
  const auto line = raw.substr(from, raw.find('\n', from) - from);
  // ordered_json keeps the keys as they were read, so dumping gives the same text only if the line
  // was already compact and escaped the same way. Plain json would reorder the keys and fail here.
  EXPECT_EQ(line, nlohmann::ordered_json::parse(line).dump());
  EXPECT_NE(line.find(R"(,"avatar":"data:image/jpeg;base64,)"), std::string::npos);
}

TEST(CharacterLibrary, DetailCarriesCardTranslationsAndTheAiEditVerdict) {
  TempDir data, files;
  json simple = v2_card("Simple");
  json with_lore = v3_card("Lore");
  // One lorebook entry is enough to make this card ineligible for the AI edit; the simple card has
  // none.
  with_lore["data"]["character_book"] = {{"entries", {{{"keys", {"k"}}, {"content", "c"}}}}};
  const auto ids = import_all(data, files, {simple, with_lore});
  translate(data, ids[0], "en", "description", "EN text");
  translate(data, ids[0], "de", "description", "DE text");
  translate(data, ids[0], "de", "name", "Einfach");
  // With "de" as target the list would show "Einfach", so this setting is what makes the check of
  // the untranslated name meaningful.
  sql(data.path(), "INSERT INTO settings (key, value) VALUES ('app', '{\"targetLang\":\"de\"}')");

  auto a = answers(run_invoke(data.path(),
                              {call("get_character", {{"id", ids[0]}}), call("get_character", {{"id", ids[1]}}),
                               call("get_character", {{"id", "no-such-id"}}), call("get_character")},
                              kArgs));
  ASSERT_EQ(a.size(), 4u);
  const json& d = a[0]["ok"];
  EXPECT_EQ(d["name"], "Simple");  // the card's own name, not the translation
  EXPECT_EQ(d["card"]["description"], "A V2 card.");
  EXPECT_EQ(d["card"]["alternateGreetings"], json({"Second hello."}));
  // Grouped by language, then by field path, and not narrowed to the target language.
  EXPECT_EQ(d["translations"],
            json::parse(R"({"de":{"description":"DE text","name":"Einfach"},"en":{"description":"EN text"}})"));
  EXPECT_EQ(d["translatedLangs"], json({"de", "en"}));
  // The first greeting plus the one alternate greeting.
  EXPECT_EQ(d["greetingCount"], 2);
  EXPECT_EQ(d["aiEdit"], json::parse(R"({"eligible":true,"reason":""})"));
  EXPECT_EQ(a[1]["ok"]["aiEdit"],
            json::parse(R"({"eligible":false,"reason":"ИИ-правка недоступна для карточек с лорбуком."})"));
  // An unknown id fails in the lookup, whereas the call with no id is refused for its arguments,
  // with a different text.
  EXPECT_EQ(a[2]["err"], "Персонаж не найден");
  EXPECT_EQ(a[3]["err"],
            "invalid args `id` for command `get_character`: command get_character missing required key id");
}

TEST(CharacterLibrary, DamagedRowsListButDoNotOpen) {
  TempDir data, files;
  const auto ids = import_all(data, files, {v2_card("Fine"), v2_card("Damaged")});
  // The tags are valid JSON but hold a number. The whole list then reads as empty rather than as
  // ["a"], unlike at import, where only the elements that aren't texts are dropped.
  sql(data.path(), "UPDATE characters SET raw_json = '{broken', tags = '[\"a\", 5]' WHERE id = ?1", {ids[1]});
  auto a = answers(run_invoke(data.path(), {call("list_characters"), call("get_character", {{"id", ids[1]}})}, kArgs));
  ASSERT_EQ(a.size(), 2u);
  ASSERT_EQ(a[0]["ok"].size(), 2u);
  for (const auto& s : a[0]["ok"]) {
    if (s["id"] != ids[1]) continue;
    // The greetings can't be counted in broken JSON, so the count falls back to 1; the name
    // survives because it has its own column.
    EXPECT_EQ(s["greetingCount"], 1);
    EXPECT_EQ(s["tags"], json::array());
    EXPECT_EQ(s["name"], "Damaged");
  }
  // Only the prefix is compared, leaving the detail after it free to change.
  EXPECT_TRUE(a[1]["err"].get<std::string>().starts_with("Повреждён JSON карточки: ")) << a[1];
}

TEST(CharacterLibrary, ReadImageDataUrlTypesByFileName) {
  TempDir data, files;
  // These bytes are no picture, so the type can only come from the file name. Three bytes encode
  // to exactly four characters, AQID, without padding.
  const png::Bytes bytes = {1, 2, 3};
  struct Case {
    const char* name;
    const char* expected;
  } cases[] = {{"a.PNG", "data:image/png;base64,AQID"},
               {"b.webp", "data:image/webp;base64,AQID"},
               {"c.GiF", "data:image/gif;base64,AQID"},
               {"d.jpeg", "data:image/jpeg;base64,AQID"},
               {"noext", "data:image/jpeg;base64,AQID"}};
  std::vector<std::string> lines;
  for (const auto& c : cases) {
    write_bytes(files.path() + "/" + c.name, bytes);
    lines.push_back(call("read_image_data_url", {{"path", files.path() + "/" + c.name}}));
  }
  // Here an empty file is a success with nothing after the comma, while an empty thumbnail in the
  // list gives null.
  write_bytes(files.path() + "/empty.png", {});
  lines.push_back(call("read_image_data_url", {{"path", files.path() + "/empty.png"}}));
  lines.push_back(call("read_image_data_url", {{"path", files.path() + "/missing.png"}}));
  auto a = answers(run_invoke(data.path(), lines, kArgs));
  ASSERT_EQ(a.size(), std::size(cases) + 2);
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(a[i]["ok"], cases[i].expected) << cases[i].name;
  // Answers 5 and 6 are the empty and the missing file, right after the five cases; adding a case
  // shifts both indexes.
  EXPECT_EQ(a[5]["ok"], "data:image/png;base64,");
  EXPECT_EQ(a[6]["err"], "Не удалось прочитать файл: No such file or directory");
}

}  // namespace
}  // namespace vennic::testing
