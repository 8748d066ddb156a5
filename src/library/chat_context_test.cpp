// The chat context over a real database file: what it reads, and which
// failure a chat with several missing parts answers.
#include "library/chat_context.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "invoke.h"
#include "platform/secret_store.h"

namespace vennic::library {
namespace {

constexpr const char* kCard =
    R"({"spec":"chara_card_v2","spec_version":"2.0","data":{"name":"Mira","description":"Original.",)"
    R"("scenario":"Night market."}})";

// One database per case: the character "ch1" (stored name "Stored", NSFW),
// its translations into "ru" and "en", and the chat "c1" with a model of
// its own; `global_model` is the settings' chat model, and a key is stored
// when `key` is set.
class ChatContextTest : public ::testing::Test {
 protected:
  void SetUp() override { fill(" global "); }

  void fill(const std::string& global_model, bool key = true) {
    platform::use_secret_store(platform::make_memory_secret_store());
    if (key) ASSERT_TRUE(settings::set_api_key("sk-test"));
    dir_.emplace();
    path_ = dir_->path() + "/vennic.sqlite3";
    ASSERT_TRUE(db::init(path_));
    settings::Settings s;
    s.chat_model = global_model;
    s.target_lang = "ru";
    ASSERT_TRUE(settings::save_settings(path_, s));
    exec(
        "INSERT INTO characters (id, name, png_path, spec_version, raw_json, nsfw, hash, created_at) "
        "VALUES ('ch1', 'Stored', '/x.png', 'v2', '" +
        std::string(kCard) + "', 1, 'h1', 't')");
    exec(
        "INSERT INTO translations (character_id, lang, field_path, text, updated_at) VALUES "
        "('ch1', 'ru', 'description', 'Перевод.', 't'), ('ch1', 'en', 'scenario', 'English.', 't')");
    exec(
        "INSERT INTO chats (id, character_id, title, model, created_at, updated_at) "
        "VALUES ('c1', 'ch1', 'Stored', ' own ', 't', 't')");
  }

  void exec(const std::string& sql) {
    auto conn = db::open(path_);
    ASSERT_TRUE(conn);
    ASSERT_TRUE(conn->exec(sql)) << sql;
  }

  std::expected<ChatContext, ChatContextError> load(std::string_view chat_id = "c1") {
    auto conn = db::open(path_);
    if (!conn) return std::unexpected(ChatContextError{conn.error()});
    return chat_context(*conn, chat_id);
  }

  std::optional<testing::TempDir> dir_;
  std::string path_;
};

TEST_F(ChatContextTest, ReadsTheChatItsModelAndTheTranslatedCard) {
  auto cx = load();
  ASSERT_TRUE(cx) << cx.error().text;
  EXPECT_EQ(cx->model, "own");  // the chat's model, trimmed, over the global one
  EXPECT_EQ(cx->global.chat_model, " global ");
  EXPECT_EQ(cx->chat.model, " own ");
  EXPECT_EQ(cx->key, "sk-test");
  EXPECT_EQ(cx->title, "Stored");
  EXPECT_EQ(cx->character_id, "ch1");
  EXPECT_EQ(cx->character_name, "Stored");
  EXPECT_TRUE(cx->nsfw);
  // The settings language's translation is laid over the card; another
  // language's is not.
  ASSERT_TRUE(cx->view) << cx->view.error().text;
  EXPECT_EQ(cx->view->name, "Mira");
  EXPECT_EQ(cx->view->description, "Перевод.");
  EXPECT_EQ(cx->view->scenario, "Night market.");

  exec("UPDATE chats SET model = ' \t'");
  cx = load();
  ASSERT_TRUE(cx) << cx.error().text;
  EXPECT_EQ(cx->model, "global");
}

TEST_F(ChatContextTest, TheFirstMissingPartIsTheAnswer) {
  const std::string no_model = "Выберите модель для чата в настройках";
  const std::string no_key = "Ключ nano-gpt не задан. Откройте настройки и добавьте ключ.";
  const std::string gone = "UPDATE chats SET character_id = 'gone'";
  struct Case {
    const char* what;
    const char* chat_id;
    std::string global_model;
    bool key;
    std::vector<std::string> sql;
    std::string error;  // a prefix of the error text
    bool missing_setting;
  } cases[] = {
      {"chat missing", "nope", " global ", true, {}, "Чат не найден", false},
      {"the chat before the model and the key", "nope", "", false, {}, "Чат не найден", false},
      {"no model anywhere", "c1", " ", true, {"UPDATE chats SET model = ''"}, no_model, true},
      {"the model before the key and the character",
       "c1",
       "",
       false,
       {"UPDATE chats SET model = ''", gone},
       no_model,
       true},
      {"no key", "c1", " global ", false, {}, no_key, true},
      {"the key before the character", "c1", " global ", false, {gone}, no_key, true},
      {"character row gone", "c1", " global ", true, {gone}, "Чат не найден", false},
  };
  for (const auto& c : cases) {
    fill(c.global_model, c.key);
    for (const auto& sql : c.sql) exec(sql);
    auto cx = load(c.chat_id);
    ASSERT_FALSE(cx) << c.what;
    EXPECT_TRUE(cx.error().text.starts_with(c.error)) << c.what << ": " << cx.error().text;
    EXPECT_EQ(cx.error().missing_setting, c.missing_setting) << c.what;
  }
}

// A card that is there but cannot be read still loads the chat: the view
// holds the failure, with the library's text and the cause alone.
TEST_F(ChatContextTest, AnUnreadableCardIsTheViewsFailureNotTheLoads) {
  struct Case {
    const char* what;
    std::string sql;
    std::string text;   // a prefix
    std::string cause;  // a prefix
  } cases[] = {
      {"unreadable card", "UPDATE characters SET raw_json = '{\"data\": '", "Повреждён JSON карточки: ", ""},
      {"translation read fails", "DROP TABLE translations", "no such table: translations",
       "no such table: translations"},
  };
  for (const auto& c : cases) {
    fill(" global ", true);
    exec(c.sql);
    auto cx = load();
    ASSERT_TRUE(cx) << c.what << ": " << cx.error().text;
    EXPECT_EQ(cx->title, "Stored") << c.what;
    ASSERT_FALSE(cx->view) << c.what;
    EXPECT_TRUE(cx->view.error().text.starts_with(c.text)) << c.what << ": " << cx->view.error().text;
    EXPECT_TRUE(cx->view.error().cause.starts_with(c.cause)) << c.what << ": " << cx->view.error().cause;
    EXPECT_FALSE(cx->view.error().cause.starts_with("Повреждён")) << c.what;
    EXPECT_FALSE(cx->view.error().cause.empty()) << c.what;
  }
}

}  // namespace
}  // namespace vennic::library
