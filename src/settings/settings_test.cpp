/*
 * Checks how settings are read, stored and loaded, and how the API key is kept and deleted. The
 * reading tests work on JSON alone; the database tests use a file in a temporary directory and
 * write raw text into it to get damaged rows past save_settings. The key tests add a replaceable
 * secret store on top, with variants that fail at chosen calls to show which text the user gets
 * and what has been deleted by then.
 */
#include "settings/settings.h"

#include <gtest/gtest.h>

#include "db/db.h"
#include "invoke.h"
#include "platform/secret_store.h"

namespace vennic::settings {
namespace {

using json::Json;

TEST(SettingsRead, ObjectFormTakesDefaultsSkipsUnknownKeysAndRefusesOneBadValue) {
  // "neon" and 0 pass because only types are checked, not whether a value makes sense. hasApiKey
  // stands for the extra key that get_settings adds to its answer.
  auto partial = read_settings(Json::parse(R"({"theme":"neon","maxTokens":0,"hasApiKey":true,"x":[1]})"));
  ASSERT_TRUE(partial.has_value()) << partial.error();
  Settings want;
  want.theme = "neon";
  want.max_tokens = 0;
  EXPECT_EQ(*partial, want);

  // Numbers for u32 must be written as integers: 1e2 is refused although it equals 100. 4294967296
  // is 2^32, one more than the type holds.
  struct Case {
    const char* text;
    const char* reason;
  } refused[] = {
      {R"({"lockAutoMinutes":2.5})", "invalid type: floating point `2.5`, expected u32"},
      {R"({"maxTokens":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"maxTokens":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"maxTokens":1e2})", "expected u32"},
      {R"({"telemetryEnabled":"true"})", "invalid type: string \"true\", expected a boolean"},
      {R"({"temperature":null})", "invalid type: null, expected f64"},
      {R"({"theme":null})", "invalid type: null, expected a string"},
      {R"("ru")", "invalid type: string \"ru\", expected struct Settings"},
      {"null", "invalid type: null, expected struct Settings"},
  };
  for (const auto& c : refused) {
    auto r = read_settings(Json::parse(c.text));
    ASSERT_FALSE(r.has_value()) << c.text;
    // Looks for the reason inside the error, so the text around it may differ.
    EXPECT_NE(r.error().find(c.reason), std::string::npos) << c.text << " -> " << r.error();
  }
  // The accepted edges: an integer is fine for a floating-point field, and 4294967295 is the
  // largest u32.
  EXPECT_TRUE(read_settings(Json::parse(R"({"temperature":1,"maxTokens":4294967295})")).has_value());
}

TEST(SettingsRead, ArrayFormIsPositionalWithAtMostSeventeenValues) {
  // Three values fill the first three fields in table order: target language, translation model,
  // chat model. The rest keep their defaults.
  auto r = read_settings(Json::parse(R"(["en","tm","cm"])"));
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->target_lang, "en");
  EXPECT_EQ(r->chat_model, "cm");
  EXPECT_EQ(r->user_name, "Пользователь");

  Json full = Json::array();
  const auto defaults = to_json(Settings{});
  // Goes through text because to_json gives the ordered JSON type while read_settings takes the
  // other one.
  for (auto it = defaults.begin(); it != defaults.end(); ++it) full.push_back(Json::parse(it.value().dump()));
  // Changes when a field is added to the record, and with it the length of 18 in the error below.
  ASSERT_EQ(full.size(), 17u);
  auto round = read_settings(full);
  ASSERT_TRUE(round.has_value()) << round.error();
  EXPECT_EQ(*round, Settings{});
  full.push_back("extra");
  auto too_long = read_settings(full);
  ASSERT_FALSE(too_long.has_value());
  EXPECT_EQ(too_long.error(), "invalid length 18, expected fewer elements in array");
  // The fourth position is the user name, so a number there is of the wrong type.
  EXPECT_FALSE(read_settings(Json::parse(R"(["ru","","",5])")).has_value());
}

TEST(SettingsRead, StoredTextIsStrict) {
  // White space around the document is allowed.
  EXPECT_TRUE(parse_settings(" {\"theme\":\"dark\"} \n").has_value());
  // In turn: a repeated key, text after the end, a number too large for a double, and an empty
  // text.
  for (const char* bad : {R"({"theme":"a","theme":"b"})", R"({"theme":"a"} x)", R"({"temperature":1e400})", ""})
    EXPECT_FALSE(parse_settings(bad).has_value()) << bad;
}

TEST(SettingsStoredForm, CompactInFieldOrder) {
  // Compared as a whole, since a changed name or order would no longer match rows and arrays
  // written before.
  EXPECT_EQ(json::dump(to_json(Settings{})),
            R"({"targetLang":"ru","translationModel":"","chatModel":"","userName":"Пользователь","userAge":"",)"
            R"("userDescription":"","temperature":0.85,"maxTokens":900,"defaultReplyLength":"medium",)"
            R"("theme":"system","baseUrl":"https://nano-gpt.com/api/v1","promptRules":"","promptVoice":"",)"
            R"("promptStyle":"","chatBackdrop":"on","telemetryEnabled":true,"lockAutoMinutes":5})");
}

TEST(LangName, ExactCodesOnly) {
  // "EN", "eng" and "en " come close to a known code but still give the default.
  const std::pair<const char*, const char*> cases[] = {{"ru", "Russian"}, {"uk", "Ukrainian"},  {"hi", "Hindi"},
                                                       {"zh", "Chinese"}, {"pt", "Portuguese"}, {"EN", "Russian"},
                                                       {"", "Russian"},   {"eng", "Russian"},   {"en ", "Russian"}};
  for (const auto& [code, name] : cases) EXPECT_EQ(lang_name(code), name) << code;
}

// Uses a path and not an open connection, because the functions under test open their own.
class SettingsDb : public ::testing::Test {
 protected:
  void SetUp() override {
    db_path_ = dir_.path() + "/vennic.sqlite3";
    ASSERT_TRUE(db::init(db_path_).has_value());
  }
  // Writes the text as it is, so a test can plant a record that save_settings would not produce.
  void store(const std::string& text) {
    auto conn = db::open(db_path_);
    ASSERT_TRUE(conn.has_value());
    auto st = conn->prepare("INSERT OR REPLACE INTO settings (key, value) VALUES ('app', ?1)");
    ASSERT_TRUE(st.has_value());
    st->bind(1, std::string_view(text));
    ASSERT_TRUE(st->run().has_value());
  }
  std::string stored() {
    auto conn = db::open(db_path_);
    auto st = conn->prepare("SELECT value FROM settings WHERE key = 'app'");
    auto row = st->step();
    // A missing row gets a marker text that no stored record equals.
    return row && *row ? st->text(0) : std::string("<none>");
  }
  test::TempDir dir_;
  std::string db_path_;
};

TEST_F(SettingsDb, OneBadKeyCostsTheWholeRecord) {
  // With no row at all, loading gives the defaults.
  EXPECT_EQ(load(db_path_), Settings{});
  // The first three texts hold a valid user name next to something bad; the name must be lost
  // along with it.
  for (const char* text : {R"({"userName":"Аня","maxTokens":-1})", R"({"userName":"Аня","theme":null})",
                           R"({"userName":"Аня"} trailing)", "not json"}) {
    store(text);
    EXPECT_EQ(load(db_path_), Settings{}) << text;
  }
  // The counterpart: the same name alone is loaded, so the losses above came from the bad part.
  store(R"({"userName":"Аня"})");
  EXPECT_EQ(load(db_path_).user_name, "Аня");
}

TEST_F(SettingsDb, RetiredModelIsReadAsItsSuccessorWithoutRewriting) {
  // In the raw string \n stays a JSON escape, so the chat model arrives with spaces before it and
  // a line break after it, and must still match.
  const std::string text = R"({"chatModel":"  deepseek/deepseek-v4.1-flash-1017-abliterated\n",)"
                           R"("translationModel":"deepseek/deepseek-v4.1-flash-1017-abliterated"})";
  store(text);
  const Settings s = load(db_path_);
  EXPECT_EQ(s.chat_model, kSuccessorModel);
  EXPECT_EQ(s.translation_model, kSuccessorModel);
  // The row keeps the old id byte for byte; only the loaded copy is changed.
  EXPECT_EQ(stored(), text);
}

TEST_F(SettingsDb, SaveStoresValuesAsReceived) {
  Settings s;
  // An unknown theme, an empty length and a padded name: saving neither corrects nor trims them.
  s.theme = "neon";
  s.default_reply_length = "";
  s.user_name = "  x  ";
  ASSERT_TRUE(save_settings(db_path_, s).has_value());
  EXPECT_EQ(load(db_path_), s);
  EXPECT_EQ(stored(), json::dump(to_json(s)));
}

// A store whose every call fails, to show which text each failure gets.
class BrokenStore final : public platform::SecretStore {
 public:
  // False makes every function stop at connect; true lets connect pass, so the errors of get, set
  // and remove come through.
  explicit BrokenStore(bool reachable) : reachable_(reachable) {}
  std::expected<void, std::string> connect() override {
    if (reachable_) return {};
    return std::unexpected(std::string("no bus"));
  }
  std::expected<std::optional<std::string>, std::string> get(std::string_view) override {
    return std::unexpected(std::string("locked"));
  }
  std::expected<void, std::string> set(std::string_view, std::string_view) override {
    return std::unexpected(std::string("read-only"));
  }
  std::expected<void, std::string> remove(std::string_view) override { return std::unexpected(std::string("denied")); }

 private:
  bool reachable_;
};

class ApiKey : public SettingsDb {
 protected:
  void SetUp() override {
    // This override hides the base version, so it must be called here or the database would not
    // exist.
    SettingsDb::SetUp();
    store_ = platform::make_memory_secret_store();
    platform::use_secret_store(store_);
  }
  void TearDown() override { platform::use_secret_store(nullptr); }
  std::shared_ptr<platform::SecretStore> store_;
};

TEST_F(ApiKey, StoredTrimmedReadUnchangedBlankCountsAsMissing) {
  EXPECT_EQ(get_api_key().error(), "Ключ nano-gpt не задан. Откройте настройки и добавьте ключ.");
  EXPECT_FALSE(has_api_key());
  // A tab and an em space are trimmed as well, not only plain spaces.
  ASSERT_TRUE(set_api_key(" \tsk-abc\u2003\n").has_value());
  // Two stars: one opens the result of the read, the other the optional item.
  EXPECT_EQ(**store_->get("nano-gpt"), "sk-abc");
  EXPECT_EQ(get_api_key().value(), "sk-abc");
  EXPECT_TRUE(has_api_key());

  EXPECT_EQ(set_api_key(" \u00a0 ").error(), "Ключ пустой");
  // The refused blank key has not replaced the earlier one.
  EXPECT_EQ(**store_->get("nano-gpt"), "sk-abc");

  // Put straight into the store, past the trimming in set_api_key, to show that reading returns
  // the text unchanged.
  ASSERT_TRUE(store_->set("nano-gpt", " key ").has_value());
  EXPECT_EQ(get_api_key().value(), " key ");
  ASSERT_TRUE(store_->set("nano-gpt", " \n ").has_value());
  EXPECT_FALSE(get_api_key().has_value());
  EXPECT_FALSE(has_api_key());
}

TEST_F(ApiKey, StoreFailuresGetTheirOwnTexts) {
  platform::use_secret_store(std::make_shared<BrokenStore>(false));
  EXPECT_EQ(get_api_key().error(), "Keychain недоступен: no bus");
  EXPECT_EQ(set_api_key("k").error(), "Keychain недоступен: no bus");
  EXPECT_EQ(delete_all_settings_and_key(db_path_).error(), "Keychain недоступен: no bus");
  // The store's error is folded into a plain false here.
  EXPECT_FALSE(has_api_key());

  platform::use_secret_store(std::make_shared<BrokenStore>(true));
  EXPECT_EQ(get_api_key().error(), "Не удалось прочитать ключ из Keychain: locked");
  EXPECT_EQ(set_api_key("k").error(), "Не удалось сохранить ключ в Keychain: read-only");
  // Planted to show that the rows survive: the key is removed first, and its failure ends the call
  // before the database is touched.
  store(R"({"theme":"dark"})");
  EXPECT_EQ(delete_all_settings_and_key(db_path_).error(), "Не удалось удалить ключ из Keychain: denied");
  EXPECT_EQ(stored(), R"({"theme":"dark"})");
  EXPECT_FALSE(has_api_key());
}

TEST_F(ApiKey, DeleteAllRemovesKeyPinAndEveryRowEvenWithoutAKey) {
  // Only the PIN is stored, no key, so removing the absent key must count as success for the PIN
  // to be reached.
  ASSERT_TRUE(store_->set("app-pin", "v1$1$00$00").has_value());
  store(R"({"theme":"dark"})");
  ASSERT_TRUE(delete_all_settings_and_key(db_path_).has_value());
  EXPECT_FALSE(store_->get("app-pin")->has_value());
  EXPECT_EQ(stored(), "<none>");
  // The second run finds nothing left to delete and still succeeds.
  EXPECT_TRUE(delete_all_settings_and_key(db_path_).has_value());
}

// Keeps items in memory but cannot delete the PIN record.
class PinStuckStore final : public platform::SecretStore {
 public:
  std::expected<void, std::string> connect() override { return {}; }
  std::expected<std::optional<std::string>, std::string> get(std::string_view a) override { return inner_->get(a); }
  std::expected<void, std::string> set(std::string_view a, std::string_view v) override { return inner_->set(a, v); }
  std::expected<void, std::string> remove(std::string_view a) override {
    // Refuses this one account only, so deleting the API key works and the failure comes at the
    // step after it.
    if (a == "app-pin") return std::unexpected(std::string("denied"));
    return inner_->remove(a);
  }
  std::shared_ptr<platform::SecretStore> inner_ = platform::make_memory_secret_store();
};

TEST_F(ApiKey, DeleteAllStopsAtThePinWithoutUndoingTheKey) {
  // Kept by the test because store_ of the fixture is no longer the store in use.
  auto stuck = std::make_shared<PinStuckStore>();
  platform::use_secret_store(stuck);
  ASSERT_TRUE(set_api_key("sk-abc").has_value());
  ASSERT_TRUE(stuck->set("app-pin", "v1$1$00$00").has_value());
  store(R"({"theme":"dark"})");
  // From here on the checks follow the order of deletion: the key is already gone, the PIN record
  // is still there, and the rows were not reached.
  EXPECT_EQ(delete_all_settings_and_key(db_path_).error(), "Не удалось удалить PIN из Keychain: denied");
  EXPECT_FALSE(has_api_key());
  EXPECT_TRUE(stuck->get("app-pin")->has_value());
  EXPECT_EQ(stored(), R"({"theme":"dark"})");
}

}  // namespace
}  // namespace vennic::settings
