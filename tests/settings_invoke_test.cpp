// The settings commands through the real gate and dispatcher.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include "invoke.h"

namespace vennic {
namespace {

using nlohmann::json;
using test::call_line;
using test::run_invoke;

// Checks what the settings commands answer and what they leave stored, across runs that share one
// data folder per test. Most checks use the parsed answers, but the order of keys is lost in
// parsing, so the list below is compared with keys read from the raw output. One test writes the
// settings row directly into the database, to give the app a stored text with a value of the wrong
// type. Secrets stay in memory throughout.
const char* const kSortedKeys[] = {"baseUrl",         "chatBackdrop",    "chatModel",        "defaultReplyLength",
                                   "hasApiKey",       "lockAutoMinutes", "maxTokens",        "promptRules",
                                   "promptStyle",     "promptVoice",     "targetLang",       "telemetryEnabled",
                                   "temperature",     "theme",           "translationModel", "userAge",
                                   "userDescription", "userName"};

// Takes one answer line, which must be valid JSON or parse throws. If "ok" is missing, operator[]
// adds a null there and the list comes back empty, so the comparison fails.
std::vector<std::string> keys_in_order(const std::string& raw_line) {
  // nlohmann::json sorts on parse, so read the order from the text itself.
  auto j = nlohmann::ordered_json::parse(raw_line);
  std::vector<std::string> keys;
  for (auto it = j["ok"].begin(); it != j["ok"].end(); ++it) keys.push_back(it.key());
  return keys;
}

// Splits at line feeds so that index n here matches r.lines[n]. Text after the last line feed is
// dropped: "a\nb\nc" gives "a" and "b".
std::vector<std::string> raw_lines(const std::string& out) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t nl; (nl = out.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(out.substr(start, nl - start));
  return lines;
}

// Returns void because a failing ASSERT returns from the function. It leaves only this helper, and
// the calling test goes on.
void put_row(const std::string& db, const std::string& text) {
  sqlite3* h = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  // Replaces the 'app' row if there is one. If prepare fails, st stays null and the step below
  // reports misuse, which fails its check.
  sqlite3_prepare_v2(h, "INSERT OR REPLACE INTO settings (key, value) VALUES ('app', ?1)", -1, &st, nullptr);
  sqlite3_bind_text(st, 1, text.c_str(), -1, SQLITE_TRANSIENT);
  EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
  sqlite3_finalize(st);
  sqlite3_close(h);
}

TEST(SettingsCommands, RoundTripWithSortedKeysAndHasApiKey) {
  test::TempDir dir;
  // Zero and false are sent on purpose: they must be kept as values and not taken for missing
  // ones. "theme" is left out and must read as its default, and the unknown key must not come
  // back.
  json saved = {{"targetLang", "de"},        {"temperature", 1.5}, {"lockAutoMinutes", 0},
                {"telemetryEnabled", false}, {"hasApiKey", true},  {"unknown", {1, 2}}};
  auto r = run_invoke(
      dir.path(),
      {call_line("get_settings"), call_line("save_settings", {{"settings", saved}}),
       call_line("set_api_key", {{"key", "  sk-test  "}}), call_line("get_settings"), call_line("has_api_key")},
      {"--memory-secrets"});
  ASSERT_EQ(r.exit_code, 0) << r.raw_stdout;
  ASSERT_EQ(r.lines.size(), 5u) << r.raw_stdout;
  const auto raw = raw_lines(r.raw_stdout);

  // Refers into r, so r must not be assigned again while this is in use.
  const json& fresh = r.lines[0]["ok"];
  EXPECT_EQ(fresh["targetLang"], "ru");
  EXPECT_EQ(fresh["userName"], "Пользователь");
  EXPECT_EQ(fresh["temperature"], 0.85);
  EXPECT_EQ(fresh["maxTokens"], 900);
  EXPECT_EQ(fresh["baseUrl"], "https://nano-gpt.com/api/v1");
  EXPECT_EQ(fresh["hasApiKey"], false);
  EXPECT_EQ(keys_in_order(raw[0]), std::vector<std::string>(std::begin(kSortedKeys), std::end(kSortedKeys)));

  EXPECT_EQ(r.lines[1], json({{"ok", nullptr}}));
  const json& after = r.lines[3]["ok"];
  EXPECT_EQ(after["targetLang"], "de");
  EXPECT_EQ(after["temperature"], 1.5);
  EXPECT_EQ(after["lockAutoMinutes"], 0);
  EXPECT_EQ(after["telemetryEnabled"], false);
  EXPECT_EQ(after["theme"], "system");
  EXPECT_EQ(after["hasApiKey"], true);
  EXPECT_FALSE(after.contains("unknown"));
  EXPECT_EQ(r.lines[4], json({{"ok", true}}));
  // The trimmed key is part of the padded one, so this search covers both forms.
  EXPECT_EQ(r.raw_stdout.find("sk-test"), std::string::npos);
}

TEST(SettingsCommands, StoredTextWithOneWrongTypedKeyReadsAsDefaults) {
  test::TempDir dir;
  ASSERT_EQ(run_invoke(dir.path(), {}, {"--memory-secrets"}).exit_code, 0);  // creates the schema
  // Only maxTokens is wrong, being negative, yet the valid "en" and "Bob" must give way to
  // defaults too: the row is taken whole or not at all.
  put_row(dir.path() + "/vennic.sqlite3", R"({"targetLang":"en","userName":"Bob","maxTokens":-1})");
  auto r = run_invoke(dir.path(), {call_line("get_settings")}, {"--memory-secrets"});
  ASSERT_EQ(r.lines.size(), 1u) << r.raw_stdout;
  EXPECT_EQ(r.lines[0]["ok"]["targetLang"], "ru");
  EXPECT_EQ(r.lines[0]["ok"]["userName"], "Пользователь");
  EXPECT_EQ(r.lines[0]["ok"]["maxTokens"], 900);
}

// The first save stores "dark". The second pairs a valid "light" with a bad 2.5, so a save that
// applied fields one by one would leave "light" behind; reading "dark" at the end shows that a
// refused call changes nothing.
TEST(SettingsCommands, RefusedArgumentLeavesTheRowAndBlankKeyIsRefused) {
  test::TempDir dir;
  auto r =
      run_invoke(dir.path(),
                 {call_line("save_settings", {{"settings", {{"theme", "dark"}}}}),
                  call_line("save_settings", {{"settings", {{"theme", "light"}, {"lockAutoMinutes", 2.5}}}}),
                  call_line("save_settings", {{"settings", {{"telemetryEnabled", "yes"}}}}), call_line("save_settings"),
                  call_line("get_settings"), call_line("set_api_key", {{"key", " \t "}}), call_line("has_api_key")},
                 {"--memory-secrets"});
  ASSERT_EQ(r.lines.size(), 7u) << r.raw_stdout;
  EXPECT_EQ(r.lines[1]["err"],
            "invalid args `settings` for command `save_settings`: invalid type: floating point `2.5`, expected u32");
  EXPECT_EQ(r.lines[2]["err"],
            "invalid args `settings` for command `save_settings`: invalid type: string \"yes\", expected a boolean");
  EXPECT_EQ(r.lines[3]["err"],
            "invalid args `settings` for command `save_settings`: command save_settings missing required key settings");
  EXPECT_EQ(r.lines[4]["ok"]["theme"], "dark");
  EXPECT_EQ(r.lines[5]["err"], "Ключ пустой");
  EXPECT_EQ(r.lines[6]["ok"], false);
}

}  // namespace
}  // namespace vennic
