// Black-box tests of the chat and message commands over a real database.
// Characters are inserted as rows (the import has its own tests).
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>

#include <gtest/gtest.h>

#include "app_session.h"
#include "db/db.h"
#include "invoke.h"

namespace vennic::testing {
namespace {

using nlohmann::json;

// Greeting index 0 is first_mes and 1 to 3 are the alternate greetings, so 2 is the blank one and
// 4 is past the end. Only first_mes holds macros, so it is the text that shows whether the names
// were filled in.
const char* kCard = R"({"spec":"chara_card_v2","spec_version":"2.0","data":{"name":"Алиса",
  "first_mes":"Привет, {{user}}! Я {{char}}.","alternate_greetings":["Второе 👋","  ","Четвёртое"],
  "description":"d","extensions":{"x":1}}})";

// Each ok() or err() is a run of its own on the same directory, so one step reaches the next only
// through what was stored there. Rows are put in directly with sql() and add_character(), which
// open a connection for that one call. Calls that have to share a run are passed to run()
// together.
struct Library {
  // This must stay declared above db_path: members are initialised in the order of declaration,
  // and db_path is built from dir.path().
  TempDir dir;
  std::string db_path = dir.path() + "/vennic.sqlite3";

  Library() {
    // The tables have to exist before the character row can be inserted.
    EXPECT_TRUE(db::init(db_path));
    add_character("k1", "Алиса", kCard);
  }
  void sql(const std::string& text) {
    auto c = db::open(db_path);
    auto r = c->exec(text);
    // error() may be read only after a failure, hence the choice inside the message.
    EXPECT_TRUE(r) << (r ? std::string() : r.error()) << "\n" << text;
  }
  // The name column and the name inside raw_json are given separately and may differ. The hash is
  // made from the id, so characters with different ids get different hashes even when their cards
  // are equal.
  void add_character(const std::string& id, const std::string& name, const std::string& raw_json,
                     const std::string& avatar = "") {
    auto c = db::open(db_path);
    auto st = c->prepare(
        "INSERT INTO characters (id, name, png_path, avatar_path, spec_version, raw_json, tags, "
        "nsfw, hash, created_at) VALUES (?1, ?2, 'p.png', ?3, 'V2', ?4, '[]', 0, ?5, "
        "'2026-01-01T00:00:00+00:00')");
    st->bind(1, id).bind(2, name).bind(4, raw_json).bind(5, "hash-" + id);
    // A missing avatar is stored as NULL, not as an empty path.
    if (avatar.empty())
      st->bind_null(3);
    else
      st->bind(3, avatar);
    EXPECT_TRUE(st->run());
  }
  // Several calls in one run give their answers in the same order. A refused command does not fail
  // the run: err() comes through here too, and exit code 0 is expected for it as well.
  std::vector<json> run(const std::vector<std::string>& calls) {
    auto r = run_invoke(dir.path(), calls, {"--memory-secrets"});
    EXPECT_EQ(r.exit_code, 0) << r.raw;
    return answers(r);
  }
  // The checks are EXPECT because ASSERT needs a function that returns void. A command may answer
  // null, which is also the fallback value here, so only the check for the "ok" key tells such an
  // answer from a refusal.
  json ok(const std::string& cmd, const json& args = json::object()) {
    auto a = run({call(cmd, args)});
    EXPECT_EQ(a.size(), 1u);
    EXPECT_TRUE(a[0].contains("ok")) << cmd << " " << args << " -> " << a[0];
    return a[0].value("ok", json());
  }
  // The size is tested before a[0] is read, and a run without answers gives an empty string, so
  // the caller's comparison fails instead of the test reading past the end.
  std::string err(const std::string& cmd, const json& args = json::object()) {
    auto a = run({call(cmd, args)});
    EXPECT_TRUE(a.size() == 1 && a[0].contains("err")) << cmd << " " << args << " -> " << (a.empty() ? json() : a[0]);
    return a.empty() ? "" : a[0].value("err", "");
  }
};

// An index that is absent, negative or past the end falls back to first_mes and is recorded as 0:
// both -3 and 4 give "Привет, ..." with greetingIndex 0.
TEST(ChatCommands, CreateFromEachGreetingIndex) {
  Library lib;
  struct Case {
    json index;  // null: not sent
    std::string first;
    int recorded;
  } cases[] = {
      {nullptr, "Привет, Пользователь! Я Алиса.", 0},
      {0, "Привет, Пользователь! Я Алиса.", 0},
      {-3, "Привет, Пользователь! Я Алиса.", 0},
      {1, "Второе 👋", 1},
      {3, "Четвёртое", 3},
      {4, "Привет, Пользователь! Я Алиса.", 0},
  };
  for (const auto& c : cases) {
    json args = {{"characterId", "k1"}};
    // Null in the table means that the key is left out of the call, not that a null is sent.
    if (!c.index.is_null()) args["greetingIndex"] = c.index;
    auto d = lib.ok("create_chat", args);
    ASSERT_EQ(d["messages"].size(), 1u) << c.index;
    EXPECT_EQ(d["messages"][0]["content"], c.first) << c.index;
    EXPECT_EQ(d["messages"][0]["role"], "assistant");
    EXPECT_EQ(d["chat"]["greetingIndex"], c.recorded) << c.index;
    EXPECT_EQ(d["chat"]["title"], "Алиса");
    EXPECT_EQ(d["settings"]["replyLength"], "medium");
    EXPECT_EQ(d["character"]["id"], "k1");
  }
  // A blank greeting: no message, and the greeting can't be switched.
  auto blank = lib.ok("create_chat", {{"characterId", "k1"}, {"greetingIndex", 2}});
  EXPECT_TRUE(blank["messages"].empty());
  // The blank greeting is within the range, so its index is kept, unlike 4, which was recorded as
  // 0.
  EXPECT_EQ(blank["chat"]["greetingIndex"], 2);
  // Greeting 1 has a text, so the refusal is about this chat, which has no greeting message to
  // replace, and not about the greeting asked for.
  EXPECT_EQ(lib.err("set_chat_greeting", {{"chatId", blank["chat"]["id"]}, {"greetingIndex", 1}}),
            "Приветствие можно менять только до начала переписки");
  EXPECT_EQ(lib.err("create_chat", {{"characterId", "nobody"}}), "Персонаж не найден");
  // A fraction is refused while the arguments are read; it is not cut down to 2.
  EXPECT_EQ(lib.err("create_chat", {{"characterId", "k1"}, {"greetingIndex", 2.5}}),
            "invalid args `greetingIndex` for command `create_chat`: invalid type: floating point `2.5`, expected i64");
  // The stored greeting keeps its macros; only reading replaces them.
  auto c = db::open(lib.db_path);
  // The lowest rowid is the first message inserted, that is the greeting from the case without an
  // index.
  auto st = c->prepare("SELECT content FROM messages ORDER BY rowid LIMIT 1");
  ASSERT_TRUE(*st->step());
  EXPECT_EQ(st->text(0), "Привет, {{user}}! Я {{char}}.");
}

TEST(ChatCommands, ListsWithTranslatedNamesPinsAndOrder) {
  Library lib;
  // A tiny file stands in for the thumbnail; its bytes become the data URL.
  std::filesystem::create_directories(lib.dir.path() + "/avatars");
  const std::string thumb = lib.dir.path() + "/avatars/k2_thumb.jpg";
  { std::ofstream(thumb, std::ios::binary) << "JPG"; }
  // This card has its name at the top level, without the "data" wrapper that kCard uses.
  lib.add_character("k2", "Bob", R"({"name":"Bob","first_mes":"Hi {{user}}"})", thumb);
  // The user name has spaces around it and k2's translated name is nothing but spaces: the first
  // must come out trimmed, the second must be ignored.
  lib.sql(R"(INSERT INTO settings VALUES ('app', '{"targetLang":"en","userName":"  Ann "}');
             INSERT INTO translations VALUES ('k1','en','name','Alice','m','t'), ('k2','en','name','   ','m','t');)");
  EXPECT_TRUE(lib.ok("list_chats").empty());
  // The oldest chat, a, gets the pin below. The expected order is therefore a, c, b, which neither
  // the creation order (a, b, c) nor plain newest first (c, b, a) would give.
  const auto a = lib.ok("create_chat", {{"characterId", "k1"}})["chat"]["id"].get<std::string>();
  const auto b = lib.ok("create_chat", {{"characterId", "k2"}})["chat"]["id"].get<std::string>();
  const auto c = lib.ok("create_chat", {{"characterId", "k1"}})["chat"]["id"].get<std::string>();
  lib.ok("rename_chat", {{"id", c}, {"title", "  Свой  "}});
  lib.ok("set_chat_pinned", {{"id", a}, {"pinned", true}});

  auto list = lib.ok("list_chats");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["id"], a);  // pinned first
  // This chat was not renamed, so its title shows the translated name. The title given to c wins
  // over the translation, while c's characterName stays translated.
  EXPECT_EQ(list[0]["title"], "Alice");
  EXPECT_EQ(list[0]["characterName"], "Alice");
  EXPECT_EQ(list[0]["pinned"], true);
  // There is no translation of first_mes here, so the Russian text stays and only the names put
  // into it change: the trimmed user name and the translated character name.
  EXPECT_EQ(list[0]["lastMessage"], "Привет, Ann! Я Alice.");
  EXPECT_EQ(list[0]["avatar"], nullptr);
  EXPECT_EQ(list[1]["id"], c);  // newest of the rest
  EXPECT_EQ(list[1]["title"], "Свой");
  EXPECT_EQ(list[1]["characterName"], "Alice");
  EXPECT_EQ(list[2]["title"], "Bob");  // blank translation changes nothing
  EXPECT_EQ(list[2]["characterName"], "Bob");
  // "SlBH" is the base64 form of the three bytes "JPG" in the file.
  EXPECT_EQ(list[2]["avatar"], "data:image/jpeg;base64,SlBH");

  // The latest chat ignores pinning; a character without chats has none.
  EXPECT_EQ(lib.ok("latest_chat_for_character", {{"characterId", "k1"}})["id"], c);
  // An unknown character is answered with null, not with an error.
  EXPECT_EQ(lib.ok("latest_chat_for_character", {{"characterId", "zz"}}), nullptr);

  EXPECT_EQ(lib.err("rename_chat", {{"id", c}, {"title", "   "}}), "Название чата не может быть пустым");
  // The arguments are well formed in each row, the empty settings record included, so each call
  // gets as far as looking for the chat "no".
  for (const auto& [cmd, args] : std::vector<std::pair<std::string, json>>{
           {"rename_chat", {{"id", "no"}, {"title", "x"}}},
           {"set_chat_pinned", {{"id", "no"}, {"pinned", false}}},
           {"update_chat_settings", {{"chatId", "no"}, {"settings", json::object()}}},
           {"get_chat", {{"id", "no"}}}})
    EXPECT_EQ(lib.err(cmd, args), "Чат не найден") << cmd;
  // The number 1 is not taken for true.
  EXPECT_TRUE(lib.err("set_chat_pinned", {{"id", a}, {"pinned", 1}}).starts_with("invalid args `pinned`"));
}

// One answer reads each thumbnail once for all the records that show it;
// every chat still carries its own character's picture, and the next
// answer reads the files anew.
TEST(ChatCommands, EveryChatCarriesItsCharactersThumbnail) {
  Library lib;
  std::filesystem::create_directories(lib.dir.path() + "/avatars");
  // The helper both writes the file and returns its path, so it can fill a database row now and
  // replace the bytes under the same path later. The stream is a temporary that closes at the end
  // of its statement, so the bytes are in the file before a run reads it.
  const auto thumb = [&](const std::string& id, const std::string& bytes) {
    const std::string path = lib.dir.path() + "/avatars/" + id + "_thumb.jpg";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
  };
  // Library has already inserted k1 without an avatar, so its row is updated instead of added.
  lib.sql("UPDATE characters SET avatar_path = '" + thumb("k1", "AAA") + "' WHERE id = 'k1'");
  lib.add_character("k2", "Bob", R"({"name":"Bob"})", thumb("k2", "BBB"));
  std::map<std::string, std::string> character_of;
  // Two characters take turns over four chats, so each picture is needed twice, and one carried
  // over from the neighbouring chat would be the wrong one.
  for (const char* who : {"k1", "k2", "k1", "k2"})
    character_of[lib.ok("create_chat", {{"characterId", who}})["chat"]["id"].get<std::string>()] = who;
  const std::map<std::string, std::string> url = {{"k1", "data:image/jpeg;base64,QUFB"},
                                                  {"k2", "data:image/jpeg;base64,QkJC"}};

  auto list = lib.ok("list_chats");
  ASSERT_EQ(list.size(), 4u);
  // at() throws for an id that was not created above, so a stray chat fails the test too.
  for (const auto& chat : list) EXPECT_EQ(chat["avatar"], url.at(character_of.at(chat["id"]))) << chat["id"];
  // The picture appears twice in this answer, on the chat and on its character, and both must
  // agree with the list.
  const auto opened = lib.ok("get_chat", {{"id", list[0]["id"]}});
  EXPECT_EQ(opened["chat"]["avatar"], list[0]["avatar"]);
  EXPECT_EQ(opened["character"]["avatar"], list[0]["avatar"]);

  // The path in k2's row stays as it is; only the bytes behind it change, from "BBB" to "CCC".
  thumb("k2", "CCC");
  for (const auto& chat : lib.ok("list_chats"))
    if (character_of.at(chat["id"]) == "k2") EXPECT_EQ(chat["avatar"], "data:image/jpeg;base64,Q0ND");
}

TEST(ChatCommands, SettingsGreetingSwitchResetAndDeletion) {
  Library lib;
  lib.sql(R"(INSERT INTO settings VALUES ('app', '{"defaultReplyLength":"Long"}');)");
  const auto id = lib.ok("create_chat", {{"characterId", "k1"}})["chat"]["id"].get<std::string>();
  auto d = lib.ok("get_chat", {{"id", id}});
  EXPECT_EQ(d["settings"]["replyLength"], "medium");  // "Long" is not one of the four values

  // Settings may also be sent as an array, read by position in the order of the keys expected
  // below. The texts come back trimmed, and maxTokens comes back as 0 although 2000 was sent.
  lib.ok("update_chat_settings",
         {{"chatId", id}, {"settings", json::parse(R"([" m ","long",2000," Me ","","", " note "])")}});
  d = lib.ok("get_chat", {{"id", id}});
  EXPECT_EQ(d["settings"], json::parse(R"({"model":"m","replyLength":"long","maxTokens":0,"userName":"Me",
                                           "userAge":"","userDescription":"","authorNote":"note"})"));
  // The greeting was stored before the chat had a user name of its own, and still shows it,
  // because the macro is filled in on reading.
  EXPECT_EQ(d["messages"][0]["content"], "Привет, Me! Я Алиса.");
  // replyLength is not trimmed as model and userName are: with its trailing space, "short " is not
  // a known value and becomes "medium".
  lib.ok("update_chat_settings", {{"chatId", id}, {"settings", {{"replyLength", "short "}}}});
  EXPECT_EQ(lib.ok("get_chat", {{"id", id}})["settings"]["replyLength"], "medium");
  EXPECT_TRUE(lib.err("update_chat_settings", {{"chatId", id}, {"settings", {{"maxTokens", -1}}}})
                  .starts_with("invalid args `settings` for command `update_chat_settings`: invalid value"));

  // Greeting switch while only the greeting exists.
  d = lib.ok("set_chat_greeting", {{"chatId", id}, {"greetingIndex", 3}});
  EXPECT_EQ(d["messages"][0]["content"], "Четвёртое");
  EXPECT_EQ(d["chat"]["greetingIndex"], 3);
  EXPECT_EQ(lib.err("set_chat_greeting", {{"chatId", id}, {"greetingIndex", 2}}), "Это приветствие пустое");
  // An index past the end is refused here, while create_chat falls back to greeting 0 for it. A
  // negative index is taken as 0 by both.
  EXPECT_EQ(lib.err("set_chat_greeting", {{"chatId", id}, {"greetingIndex", 9}}), "Это приветствие пустое");
  d = lib.ok("set_chat_greeting", {{"chatId", id}, {"greetingIndex", -1}});
  EXPECT_EQ(d["chat"]["greetingIndex"], 0);
  // The last settings call sent no userName, so the chat has none of its own.
  EXPECT_EQ(d["messages"][0]["content"], "Привет, Пользователь! Я Алиса.");

  // Once the user has written, the greeting stays.
  const auto greeting_id = d["messages"][0]["id"].get<std::string>();
  // Compared as text, 't1' and 't2' come after a timestamp that starts with a digit, so the order
  // is greeting, u1, a1 by time as well as by insertion. The chat_memory row is there for the
  // reset to clear.
  lib.sql("INSERT INTO messages VALUES ('u1','" + id + "','user','{{char}}?','t1'), ('a1','" + id +
          "','assistant','ответ','t2'); INSERT INTO chat_memory VALUES ('" + id + "','s','h',2,'m','t');");
  EXPECT_EQ(lib.err("set_chat_greeting", {{"chatId", id}, {"greetingIndex", 1}}),
            "Приветствие можно менять только до начала переписки");
  d = lib.ok("get_chat", {{"id", id}});
  ASSERT_EQ(d["messages"].size(), 3u);
  EXPECT_EQ(d["messages"][1]["content"], "{{char}}?");  // later messages as stored
  EXPECT_EQ(d["chat"]["lastMessage"], "ответ");

  // Message edits.
  auto m = lib.ok("update_message", {{"chatId", id}, {"messageId", "a1"}, {"content", "  new text  "}});
  // Only the content changes, and it is stored trimmed; id, role and creation time stay as they
  // were.
  EXPECT_EQ(m, json({{"id", "a1"}, {"role", "assistant"}, {"content", "new text"}, {"createdAt", "t2"}}));
  EXPECT_EQ(lib.err("update_message", {{"chatId", id}, {"messageId", "a1"}, {"content", " \n "}}),
            "Сообщение не может быть пустым");
  // The message a1 exists, but not in this chat: both ids have to match.
  EXPECT_EQ(lib.err("update_message", {{"chatId", "other"}, {"messageId", "a1"}, {"content", "x"}}),
            "Сообщение не найдено");
  // Taken after the edits, so the later time found below can only come from the deletion.
  const auto before = lib.ok("get_chat", {{"id", id}})["chat"]["updatedAt"].get<std::string>();
  lib.ok("delete_message", {{"chatId", id}, {"messageId", "u1"}});
  // Deleting a message twice is an error, whereas delete_chat further down accepts the repetition.
  EXPECT_EQ(lib.err("delete_message", {{"chatId", id}, {"messageId", "u1"}}), "Сообщение не найдено");
  d = lib.ok("get_chat", {{"id", id}});
  // The times are compared as text, which gives their order in time as long as both are written in
  // the same format.
  EXPECT_GT(d["chat"]["updatedAt"].get<std::string>(), before);
  EXPECT_EQ(d["messages"].size(), 2u);

  // Reset keeps the first message and clears the memory.
  lib.ok("reset_chat", {{"id", id}});
  d = lib.ok("get_chat", {{"id", id}});
  ASSERT_EQ(d["messages"].size(), 1u);
  EXPECT_EQ(d["messages"][0]["id"], greeting_id);
  // Resetting an unknown chat is not an error, unlike renaming or pinning one.
  lib.ok("reset_chat", {{"id", "nothing"}});
  {
    // The connection lives only in this block, so it is gone before the next command runs.
    auto c = db::open(lib.db_path);
    auto st = c->prepare("SELECT COUNT(*) FROM chat_memory");
    ASSERT_TRUE(*st->step());
    EXPECT_EQ(st->integer(0), 0);
  }

  // Deletion.
  const auto other = lib.ok("create_chat", {{"characterId", "k1"}})["chat"]["id"].get<std::string>();
  lib.ok("delete_chat", {{"id", other}});
  lib.ok("delete_chat", {{"id", other}});
  EXPECT_EQ(lib.ok("list_chats").size(), 1u);
  lib.ok("create_chat", {{"characterId", "k1"}});
  // The answer is the number of chats removed: the one used so far and the one just created.
  EXPECT_EQ(lib.ok("delete_all_chats"), 2);
  EXPECT_EQ(lib.ok("delete_all_chats"), 0);
  EXPECT_TRUE(lib.ok("list_chats").empty());
}

TEST(ChatCommands, GreetingsComeFromTheTranslatedCard) {
  Library lib;
  // altGreeting counts from 0 within the alternate greetings, while greetingIndex counts first_mes
  // as 0, so altGreeting:1 is greetingIndex 2. The German row belongs to greetingIndex 1, which
  // has no English text.
  lib.sql(R"(INSERT INTO settings VALUES ('app', '{"targetLang":"en","userName":"Ann"}');
             INSERT INTO translations VALUES ('k1','en','name','Alice','m','t'),
               ('k1','en','first_mes','Hello, {{user}}! I am {{char}}.','m','t'),
               ('k1','en','altGreeting:1','Third EN','m','t'), ('k1','de','altGreeting:0','Zweite','m','t');)");
  auto d = lib.ok("create_chat", {{"characterId", "k1"}});
  const auto id = d["chat"]["id"].get<std::string>();
  EXPECT_EQ(d["chat"]["title"], "Alice");
  EXPECT_EQ(d["messages"][0]["content"], "Hello, Ann! I am Alice.");
  // The card's blank second alternate greeting is filled by its translation;
  // another language's translation is not used.
  EXPECT_EQ(lib.ok("set_chat_greeting", {{"chatId", id}, {"greetingIndex", 2}})["messages"][0]["content"], "Third EN");
  // Without an English text for it, this greeting comes from the card itself.
  EXPECT_EQ(lib.ok("set_chat_greeting", {{"chatId", id}, {"greetingIndex", 1}})["messages"][0]["content"], "Второе 👋");
  // Without translations the same index creates a chat with no message, because the card's own
  // text is blank.
  EXPECT_EQ(lib.ok("create_chat", {{"characterId", "k1"}, {"greetingIndex", 2}})["messages"][0]["content"], "Third EN");
}

TEST(ChatCommands, OnlyResetMovesTheUpdateTimeAndDeletionsReachEveryMessage) {
  Library lib;
  const auto id = lib.ok("create_chat", {{"characterId", "k1"}})["chat"]["id"].get<std::string>();
  const std::string old = "2020-01-01T00:00:00+00:00";
  // The time is set far back, so a command that stamps the current time can't go unnoticed.
  lib.sql("UPDATE chats SET updated_at = '" + old + "'");
  lib.ok("rename_chat", {{"id", id}, {"title", "Новое"}});
  lib.ok("set_chat_pinned", {{"id", id}, {"pinned", true}});
  lib.ok("update_chat_settings", {{"chatId", id}, {"settings", {{"authorNote", "n"}}}});
  lib.ok("set_chat_greeting", {{"chatId", id}, {"greetingIndex", 1}});
  EXPECT_EQ(lib.ok("get_chat", {{"id", id}})["chat"]["updatedAt"], old);

  // A chat that began with the user's message keeps it on reset; a chat
  // without messages only gets a new update time.
  const auto empty =
      lib.ok("create_chat", {{"characterId", "k1"}, {"greetingIndex", 2}})["chat"]["id"].get<std::string>();
  // The greeting gives way to a conversation opened by the user. The last UPDATE has no WHERE, so
  // the time of both chats is set back and each reset can be seen to move it.
  lib.sql("DELETE FROM messages WHERE chat_id = '" + id + "'; INSERT INTO messages VALUES ('u1','" + id +
          "','user','first','t1'), ('a1','" + id + "','assistant','reply','t2'), ('u2','" + id +
          "','user','again','t3'); UPDATE chats SET updated_at = '" + old + "';");
  lib.ok("reset_chat", {{"id", id}});
  lib.ok("reset_chat", {{"id", empty}});
  auto d = lib.ok("get_chat", {{"id", id}});
  ASSERT_EQ(d["messages"].size(), 1u);
  EXPECT_EQ(d["messages"][0]["id"], "u1");
  EXPECT_GT(d["chat"]["updatedAt"].get<std::string>(), old);
  d = lib.ok("get_chat", {{"id", empty}});
  EXPECT_TRUE(d["messages"].empty());
  EXPECT_GT(d["chat"]["updatedAt"].get<std::string>(), old);

  // delete_chat leaves other chats' messages; delete_all_chats removes
  // every message row, also rows of no existing chat.
  lib.sql("INSERT INTO messages VALUES ('o1','ghost','user','orphan','t');");
  lib.ok("delete_chat", {{"id", empty}});
  // Counts the rows of the whole table, those without a chat included.
  const auto count = [&lib] {
    auto c = db::open(lib.db_path);
    auto st = c->prepare("SELECT COUNT(*) FROM messages");
    EXPECT_TRUE(*st->step());
    return st->integer(0);
  };
  // The two rows are u1 and the orphan o1, which the start-ups since its insertion have left in
  // place.
  EXPECT_EQ(count(), 2);
  // The answer counts chats, not messages: one chat goes, but two message rows.
  EXPECT_EQ(lib.ok("delete_all_chats"), 1);
  EXPECT_EQ(count(), 0);
}

// A chat whose character row vanished (a crash or another process between
// the two) made every chat list fail with "Чат не найден"; start-up now
// removes such chats with their messages and memory, and a chat can no
// longer be created for a deleted character.
TEST(ChatCommands, StartUpRemovesChatsOfMissingCharactersAndCreateNeedsTheCharacter) {
  Library lib;
  lib.add_character("k2", "Bob", R"({"name":"Bob","first_mes":"Hi"})");
  const auto lost = lib.ok("create_chat", {{"characterId", "k1"}})["chat"]["id"].get<std::string>();
  const auto kept = lib.ok("create_chat", {{"characterId", "k2"}})["chat"]["id"].get<std::string>();
  // The character row is deleted behind the app's back, so nothing that delete_character does has
  // happened. Both chats get a memory row, so that in each of the three tables a clean-up that
  // takes too much shows as well as one that takes too little.
  lib.sql("INSERT INTO chat_memory (chat_id, summary, source_hash, covered_count, updated_at) VALUES ('" + lost +
          "','s','h',1,'t'), ('" + kept + "','s','h',1,'t'); DELETE FROM characters WHERE id = 'k1';");

  // The start-up of this very run has to remove the lost chat before the list is answered.
  auto list = lib.ok("list_chats");
  ASSERT_EQ(list.size(), 1u) << list;
  EXPECT_EQ(list[0]["id"], kept);
  // A table name can't be a bound parameter, so it is joined into the statement. The table chats
  // is searched by id, the other two by chat_id.
  const auto rows = [&lib](const std::string& table, const std::string& chat) {
    auto c = db::open(lib.db_path);
    auto st = c->prepare("SELECT COUNT(*) FROM " + table + " WHERE " + (table == "chats" ? "id" : "chat_id") + " = ?1");
    st->bind(1, chat);
    EXPECT_TRUE(*st->step());
    return st->integer(0);
  };
  for (const char* table : {"chats", "messages", "chat_memory"}) {
    EXPECT_EQ(rows(table, lost), 0) << table;
    EXPECT_EQ(rows(table, kept), 1) << table;
  }

  // Deleted through the command, in one run: the create that follows is
  // refused and leaves nothing behind.
  auto a = lib.run(
      {call("delete_character", {{"id", "k2"}}), call("create_chat", {{"characterId", "k2"}}), call("list_chats")});
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[0], json({{"ok", nullptr}}));
  EXPECT_EQ(a[1], json({{"err", "Персонаж не найден"}}));
  // No start-up lies between the deletion and this list, so it was delete_character itself that
  // removed k2's chat.
  EXPECT_EQ(a[2], json({{"ok", json::array()}}));
  EXPECT_EQ(rows("chats", kept), 0);
}

// The character is deleted (by another process) after create_chat has read
// it and before its insert: the delete holds the write lock until the
// create waits for it, then commits. The chat must be refused, not left
// without its character. (Had the create not read the character before the
// commit, it is refused all the same.)
TEST(ChatCommands, CreateRacingADeleteLeavesNoChatWithoutCharacter) {
  Library lib;
  // A session keeps the app running, so a command can be left pending while this thread works on
  // the database.
  AppSession session(lib.dir.path());
  auto writer = db::open(lib.db_path);
  ASSERT_TRUE(writer);
  // BEGIN IMMEDIATE takes the write lock at once, and other connections don't see the deletion
  // until the commit.
  ASSERT_TRUE(writer->exec("BEGIN IMMEDIATE; DELETE FROM characters WHERE id = 'k1';"));
  auto created = session.start("create_chat", {{"characterId", "k1"}});
  // The timeout is the wanted result: after 400 ms the command is still waiting. An earlier answer
  // would mean that it ran past the lock and the race was not set up.
  ASSERT_EQ(created.wait_for(std::chrono::milliseconds(400)), std::future_status::timeout)
      << "create_chat did not wait for the delete's lock";
  ASSERT_TRUE(writer->exec("COMMIT"));
  // get() blocks until the command has ended, so the count below comes after anything it could
  // have written.
  const auto answer = created.get();
  EXPECT_FALSE(answer.ok) << answer.value;
  EXPECT_EQ(answer.value, "Персонаж не найден");
  auto st = writer->prepare("SELECT COUNT(*) FROM chats");
  ASSERT_TRUE(*st->step());
  EXPECT_EQ(st->integer(0), 0);
}

}  // namespace
}  // namespace vennic::testing
