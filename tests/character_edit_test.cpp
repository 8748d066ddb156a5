// Black-box tests of the character edits: rename, one card text, the NSFW
// flag, duplication, deletion and deleting everything.
#include <filesystem>

#include <gtest/gtest.h>

#include "card_fixtures.h"
#include "invoke.h"
#include "png_builder.h"

namespace vennic::testing {
namespace {

using nlohmann::json;

// Shared by each run_invoke call in this file, so the runs differ only in data directory and
// calls.
const std::vector<std::string> kArgs = {"--memory-secrets"};

// Writes a chat with one message and one memory row straight into the database, giving deletion
// tests a row in each of the three tables. The tables must already exist, so the tests import a
// character first. The message id is derived from the chat id ("c1" gives "c1-m"), so chat ids
// must differ within a test.
void add_chat(const TempDir& data, const std::string& chat_id, const std::string& character_id,
              const std::string& title) {
  const std::string t = "2024-01-01T00:00:00+00:00";
  // ?4 is used twice, so the created and updated times are equal.
  sql(data.path(), "INSERT INTO chats (id, character_id, title, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?4)",
      {chat_id, character_id, title, t});
  sql(data.path(), "INSERT INTO messages (id, chat_id, role, content, created_at) VALUES (?1, ?2, 'user', 'hi', ?3)",
      {chat_id + "-m", chat_id, t});
  sql(data.path(),
      "INSERT INTO chat_memory (chat_id, summary, source_hash, covered_count, updated_at) VALUES (?1, 's', 'h', 1, ?2)",
      {chat_id, t});
}

// Plants a translation row directly, without going through an edit command. The model "test" tells
// such rows from those the program writes for an edit, which carry "manual".
void translate(const TempDir& data, const std::string& id, const std::string& lang, const std::string& path,
               const std::string& text) {
  sql(data.path(),
      "INSERT INTO translations (character_id, lang, field_path, text, model, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, 'test', '2024-01-01T00:00:00+00:00')",
      {id, lang, path, text});
}

// Reads the card as the database holds it, not as a command reports it. An unknown id makes at(0)
// throw, which fails the test at once.
json stored_card(const TempDir& data, const std::string& id) {
  return json::parse(sql_column(data.path(), "SELECT raw_json FROM characters WHERE id = ?1", {id}).at(0));
}

// Renaming touches four places: the name column, the card's name, a nickname equal to the old
// name, and chats titled with it. The two characters and two chats give each of the last two rules
// a case that follows and one that stays.
TEST(CharacterEdit, RenameTrimsFollowsTheNicknameAndRetitlesUntitledChats) {
  TempDir data, files;
  json same_nick = v2_card("Old");
  // The spaces matter: this nickname equals the name only after trimming, and it must still follow
  // the rename. "Nicky" below differs from its card's name and must stay.
  same_nick["data"]["nickname"] = " Old ";
  json other_nick = v2_card("Old2");
  other_nick["data"]["nickname"] = "Nicky";
  const auto ids = import_all(data, files, {same_nick, other_nick});
  // This title is exactly the old name, so it changes with it. The next one merely begins with the
  // name and is kept.
  add_chat(data, "c1", ids[0], "Old");
  add_chat(data, "c2", ids[0], "Old chat");
  // The translated name belongs to the old name and is dropped by the rename; the translated
  // description is still valid and survives.
  translate(data, ids[0], "en", "name", "Elder");
  translate(data, ids[0], "en", "description", "kept");

  auto a = answers(run_invoke(data.path(),
                              {call("rename_character", {{"id", ids[0]}, {"name", "  New  "}}),
                               call("rename_character", {{"id", ids[1]}, {"name", "New2"}}),
                               call("rename_character", {{"id", ids[0]}, {"name", " \t "}}),
                               call("rename_character", {{"id", "nope"}, {"name", "X"}})},
                              kArgs));
  ASSERT_EQ(a.size(), 4u);
  EXPECT_TRUE(a[0]["ok"].is_null()) << a[0];
  EXPECT_TRUE(a[1]["ok"].is_null()) << a[1];
  // A name of only spaces and tabs is empty after trimming. The call is refused, so the checks
  // below still find the "New" set by the first call.
  EXPECT_EQ(a[2]["err"], "Имя не может быть пустым");
  EXPECT_EQ(a[3]["err"], "Персонаж не найден");

  EXPECT_EQ(sql_column(data.path(), "SELECT name FROM characters WHERE id = ?1", {ids[0]})[0], "New");
  EXPECT_EQ(stored_card(data, ids[0])["data"]["name"], "New");
  EXPECT_EQ(stored_card(data, ids[0])["data"]["nickname"], "New");
  // Members the rename has no business with must pass through the rewrite of the card unchanged.
  EXPECT_EQ(stored_card(data, ids[0])["data"]["extensions"], json({{"keep", "me"}}));
  EXPECT_EQ(stored_card(data, ids[1])["data"]["nickname"], "Nicky");
  EXPECT_EQ(sql_column(data.path(), "SELECT title FROM chats ORDER BY id"),
            (std::vector<std::string>{"New", "Old chat"}));
  EXPECT_EQ(sql_column(data.path(), "SELECT field_path FROM translations WHERE character_id = ?1", {ids[0]}),
            (std::vector<std::string>{"description"}));
}

// The lang argument decides where the text goes: a language writes a translation row, while a
// missing or blank one changes the card itself. An empty text is a valid translation and is stored
// as such, not treated as a deletion.
TEST(CharacterEdit, TextEditsGoToTheCardOrToAManualTranslation) {
  TempDir data, files;
  const auto ids = import_all(data, files, {v2_card("Card")});
  const std::string& id = ids[0];
  add_chat(data, "c1", id, "Card");
  // Two languages, because changing the card's name must drop its translations in every language,
  // not just one.
  translate(data, id, "de", "name", "Karte");
  translate(data, id, "fr", "name", "Carte");

  // The first two calls aim at the same field and language, so the second has to replace the
  // first's row. The third passes a lang of spaces, which counts as none and sends the text to the
  // card.
  auto a = answers(run_invoke(
      data.path(),
      {call("update_character_text", {{"id", id}, {"path", "description"}, {"text", "first"}, {"lang", "en"}}),
       call("update_character_text", {{"id", id}, {"path", "description"}, {"text", ""}, {"lang", "en"}}),
       call("update_character_text", {{"id", id}, {"path", "name"}, {"text", "Renamed card"}, {"lang", "  "}}),
       call("update_character_text", {{"id", id}, {"path", "lore:0:content"}, {"text", "x"}}),
       call("update_character_text", {{"id", id}, {"path", "altGreeting:5000"}, {"text", "x"}}),
       call("update_character_text", {{"id", "nope"}, {"path", "name"}, {"text", "x"}}), call("list_characters"),
       call("get_character", {{"id", id}})},
      kArgs));
  ASSERT_EQ(a.size(), 8u);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(a[i]["ok"].is_null()) << a[i];
  EXPECT_EQ(a[3]["err"], "Это поле нельзя редактировать");
  EXPECT_EQ(a[4]["err"], "Неверный номер приветствия");
  EXPECT_EQ(a[5]["err"], "Персонаж не найден");

  // One manual row, replaced by the second call.
  EXPECT_EQ(sql_column(data.path(), "SELECT text || '|' || model FROM translations WHERE lang = 'en'"),
            (std::vector<std::string>{"|manual"}));
  // The card's own name changed, its translations went, the listed name
  // and the chat title stayed.
  EXPECT_EQ(stored_card(data, id)["data"]["name"], "Renamed card");
  // Zero rows covers both the German and the French name planted above.
  EXPECT_EQ(sql_column(data.path(), "SELECT COUNT(*) FROM translations WHERE field_path = 'name'")[0], "0");
  // The list shows the stored name column, which this edit leaves alone, while get_character shows
  // the card's own name. Only rename_character keeps the two together.
  EXPECT_EQ(a[6]["ok"][0]["name"], "Card");
  EXPECT_EQ(a[7]["ok"]["name"], "Renamed card");
  EXPECT_EQ(sql_column(data.path(), "SELECT title FROM chats")[0], "Card");
}

// Setting the flag to the value it already has is accepted, but the number 1 is not taken for
// true.
TEST(CharacterEdit, NsfwFlagNeedsAKnownIdAndABoolean) {
  TempDir data, files;
  const auto ids = import_all(data, files, {v2_card("N")});
  auto a = answers(run_invoke(data.path(),
                              {call("set_character_nsfw", {{"id", ids[0]}, {"nsfw", true}}),
                               call("set_character_nsfw", {{"id", ids[0]}, {"nsfw", true}}),
                               call("set_character_nsfw", {{"id", "nope"}, {"nsfw", false}}),
                               call("set_character_nsfw", {{"id", ids[0]}, {"nsfw", 1}})},
                              kArgs));
  ASSERT_EQ(a.size(), 4u);
  EXPECT_TRUE(a[0]["ok"].is_null());
  EXPECT_TRUE(a[1]["ok"].is_null());
  EXPECT_EQ(a[2]["err"], "Персонаж не найден");
  EXPECT_EQ(a[3]["err"],
            "invalid args `nsfw` for command `set_character_nsfw`: invalid type: integer `1`, expected a boolean");
  // The two refused calls must leave the flag as the first two set it.
  EXPECT_EQ(sql_column(data.path(), "SELECT nsfw FROM characters")[0], "1");
}

// Copies a nested V2 card and a flat V1 card, since the copy mark lands in different places: in
// the name column for both, but inside the card only for the nested one.
TEST(CharacterEdit, DuplicateCopiesCardFilesAndTranslations) {
  TempDir data, files;
  json v2 = v2_card("Orig", {"tag"});
  // Equal to the name, so the nickname has to receive the copy mark as well.
  v2["data"]["nickname"] = "Orig";
  const auto ids = import_all(data, files, {v2, v1_card("Flat")});
  translate(data, ids[0], "en", "name", "Original");
  // A translation of one space, to check that the mark is not appended to a blank name.
  translate(data, ids[1], "en", "name", " ");
  sql(data.path(), "UPDATE characters SET nsfw = 1 WHERE id = ?1", {ids[0]});
  // With English as the target language the answers show translated names. That is why the first
  // copy is reported as "Original (копия)" while its column holds "Orig (копия)".
  sql(data.path(), "INSERT INTO settings (key, value) VALUES ('app', '{\"targetLang\":\"en\"}')");

  // The third call repeats the first on purpose: its source is unchanged, so it would produce the
  // same file again.
  auto a =
      answers(run_invoke(data.path(),
                         {call("duplicate_character", {{"id", ids[0]}}), call("duplicate_character", {{"id", ids[1]}}),
                          call("duplicate_character", {{"id", ids[0]}}), call("duplicate_character", {{"id", "nope"}})},
                         kArgs));
  ASSERT_EQ(a.size(), 4u);
  const json& copy = a[0]["ok"];
  const std::string copy_id = copy["id"];
  EXPECT_NE(copy_id, ids[0]);
  // The source's name translation came along, with the copy mark the card's name got.
  EXPECT_EQ(copy["name"], "Original (копия)");
  EXPECT_EQ(copy["tags"], json({"tag"}));
  EXPECT_EQ(copy["nsfw"], true);
  EXPECT_EQ(copy["translatedLangs"], json({"en"}));
  EXPECT_TRUE(copy["avatar"].is_string());
  EXPECT_EQ(sql_column(data.path(), "SELECT name FROM characters WHERE id = ?1", {copy_id})[0], "Orig (копия)");
  const json card = stored_card(data, copy_id);
  EXPECT_EQ(card["data"]["name"], "Orig (копия)");
  EXPECT_EQ(card["data"]["nickname"], "Orig (копия)");
  // The copy's PNG carries the changed card as V3 and V2.
  const auto cards = card_chunks(read_bytes(data.path() + "/avatars/" + copy_id + ".png"));
  // The source PNG was imported from one card, and the copy must carry two, V3 first; the lines
  // below index them by position.
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(cards[0].second["spec"], "chara_card_v3");
  EXPECT_EQ(cards[1].second["data"]["name"], "Orig (копия)");

  // A flat card keeps its own name inside.
  const std::string flat_copy = a[1]["ok"]["id"];
  EXPECT_EQ(sql_column(data.path(), "SELECT name FROM characters WHERE id = ?1", {flat_copy})[0], "Flat (копия)");
  EXPECT_EQ(stored_card(data, flat_copy)["name"], "Flat");
  // A blank translated name stands for none: it gets no mark; the source's stays as it was.
  const auto name_row = "SELECT text FROM translations WHERE character_id = ?1 AND field_path = 'name'";
  EXPECT_EQ(sql_column(data.path(), name_row, {flat_copy})[0], " ");
  EXPECT_EQ(sql_column(data.path(), name_row, {ids[0]})[0], "Original");

  // The same copy again has the same bytes: the hash collides and no file stays.
  EXPECT_TRUE(a[2]["err"].get<std::string>().starts_with("Не удалось сохранить копию: UNIQUE constraint failed"))
      << a[2];
  EXPECT_EQ(a[3]["err"], "Персонаж не найден");
  // Four characters, two sources and two copies, with a PNG and a thumbnail each make 8 files. A
  // ninth would be a leftover of the refused third call.
  EXPECT_EQ(avatar_files(data.path()).size(), 8u);
  EXPECT_EQ(sql_column(data.path(), "SELECT COUNT(*) FROM characters")[0], "4");

  // A source whose PNG went missing is refused before anything is written.
  std::filesystem::remove(data.path() + "/avatars/" + ids[1] + ".png");
  // Needs a separate run, because the file has to be removed between the successful copies and
  // this one.
  a = answers(run_invoke(data.path(), {call("duplicate_character", {{"id", ids[1]}})}, kArgs));
  EXPECT_EQ(a[0]["err"], "Не удалось прочитать карточку: No such file or directory");
  // The 8 files from before less the one removed here; the refused call added none.
  EXPECT_EQ(avatar_files(data.path()).size(), 7u);
}

// Both characters get a chat and a translation, so each table starts with one row per character. A
// deletion that ignored the id would empty the tables, and one that missed a table would leave two
// rows.
TEST(CharacterEdit, DeleteRemovesRowsChatsAndFilesOfThatCharacterOnly) {
  TempDir data, files;
  const auto ids = import_all(data, files, {v2_card("Gone"), v2_card("Stays")});
  add_chat(data, "g1", ids[0], "Gone");
  add_chat(data, "s1", ids[1], "Stays");
  translate(data, ids[0], "en", "name", "x");
  translate(data, ids[1], "en", "name", "y");
  // The second call repeats the first within one run, so it must already see the character as
  // gone.
  auto a = answers(run_invoke(
      data.path(), {call("delete_character", {{"id", ids[0]}}), call("delete_character", {{"id", ids[0]}})}, kArgs));
  ASSERT_EQ(a.size(), 2u);
  EXPECT_TRUE(a[0]["ok"].is_null());
  EXPECT_EQ(a[1]["err"], "Персонаж не найден");
  EXPECT_EQ(sql_column(data.path(), "SELECT id FROM chats"), (std::vector<std::string>{"s1"}));
  EXPECT_EQ(sql_column(data.path(), "SELECT chat_id FROM messages"), (std::vector<std::string>{"s1"}));
  EXPECT_EQ(sql_column(data.path(), "SELECT chat_id FROM chat_memory"), (std::vector<std::string>{"s1"}));
  EXPECT_EQ(sql_column(data.path(), "SELECT character_id FROM translations"), (std::vector<std::string>{ids[1]}));
  // Both files of the other character remain and both of the deleted one are gone, the thumbnail
  // as well as the PNG.
  EXPECT_EQ(avatar_files(data.path()), (std::vector<std::string>{ids[1] + ".png", ids[1] + "_thumb.jpg"}));
}

TEST(CharacterEdit, DeleteAllCountsAndClearsEverything) {
  TempDir data, files;
  // An empty library is no error: the answer is a count of 0.
  EXPECT_EQ(answers(run_invoke(data.path(), {call("delete_all_characters")}, kArgs))[0], json({{"ok", 0}}));
  const auto ids = import_all(data, files, {v2_card("A"), v2_card("B"), v3_card("C")});
  add_chat(data, "a1", ids[0], "A");
  // A memory of a chat whose character is already gone is cleared too.
  sql(data.path(),
      "INSERT INTO chat_memory (chat_id, summary, source_hash, covered_count, updated_at) "
      "VALUES ('orphan', 's', 'h', 1, 't')");
  // Belongs to a different character than the chat does, so the tables are not cleared by way of a
  // single character.
  translate(data, ids[2], "en", "name", "x");
  auto a = answers(run_invoke(data.path(), {call("delete_all_characters"), call("list_characters")}, kArgs));
  ASSERT_EQ(a.size(), 2u);
  // The count is of characters only; the chats, messages, memories and translations removed with
  // them do not add to it.
  EXPECT_EQ(a[0]["ok"], 3);
  EXPECT_EQ(a[1]["ok"], json::array());
  // A table name cannot be bound as an SQL parameter, so it is joined into the query from this
  // fixed list.
  for (const char* table : {"characters", "chats", "messages", "chat_memory", "translations"})
    EXPECT_EQ(sql_column(data.path(), std::string("SELECT COUNT(*) FROM ") + table)[0], "0") << table;
  EXPECT_TRUE(avatar_files(data.path()).empty());
}

}  // namespace
}  // namespace vennic::testing
