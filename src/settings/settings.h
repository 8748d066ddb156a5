// Global settings and the NanoGPT API key.
//
// The settings record is one JSON text in the `settings` table under the
// key "app"; the key lives in the secret store (account "nano-gpt") and
// never in the database. Nothing is cached: every call reads afresh.
//
// Thread-safety: every function may be called from any thread; each opens
// its own connection or store call.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "chat/prompt.h"
#include "command/command.h"
#include "db/db.h"
#include "models/json.h"
#include "models/record_table.h"

namespace vennic::settings {

inline constexpr std::string_view kApiKeyAccount = "nano-gpt";
inline constexpr std::string_view kDefaultBaseUrl = "https://nano-gpt.com/api/v1";
inline constexpr std::string_view kNoChatModel = "Выберите модель для чата в настройках";

// The retired model id and the one it is read as.
inline constexpr std::string_view kRetiredModel = "deepseek/deepseek-v4.1-flash-1017-abliterated";
inline constexpr std::string_view kSuccessorModel = "deepseek/deepseek-v4.1-flash-1214-abliterated";

// Fields in the order of the stored text and of the array form.
struct Settings {
  std::string target_lang = "ru";
  std::string translation_model;
  std::string chat_model;
  std::string user_name = std::string(chat::kDefaultUserName);
  std::string user_age;
  std::string user_description;
  double temperature = 0.85;
  std::uint32_t max_tokens = 900;
  std::string default_reply_length = "medium";
  std::string theme = "system";
  std::string base_url = std::string(kDefaultBaseUrl);
  std::string prompt_rules;
  std::string prompt_voice;
  std::string prompt_style;
  std::string chat_backdrop = "on";
  bool telemetry_enabled = true;
  std::uint32_t lock_auto_minutes = 5;

  bool operator==(const Settings&) const = default;
};

// Reads a Settings value from an object (missing keys take defaults,
// unknown keys are skipped) or an array (values by position, at most 17).
// One value of the wrong type refuses the whole record; the error is the
// reason text of an argument error.
[[nodiscard]] std::expected<Settings, std::string> read_settings(const json::Json& v);

// The same from stored text (strict parse: a duplicate key or trailing
// non-space text refuses it).
[[nodiscard]] std::expected<Settings, std::string> parse_settings(std::string_view text);

// The record with its keys in field order (the stored form).
[[nodiscard]] json::OrderedJson to_json(const Settings& s);
// Its keys, for the command contract.
[[nodiscard]] models::RecordKeys describe_settings();

// The current settings; never fails: a missing row, a failed query or a
// refused text gives the defaults. The retired model id is read as its
// successor (the row itself is not rewritten).
[[nodiscard]] Settings load(db::Connection& conn);
// Opens its own connection; an unopenable database also gives the defaults.
[[nodiscard]] Settings load(const std::string& db_path);

// The stored key text (untrimmed), or the user-facing error when there is
// no usable key or the store fails.
[[nodiscard]] std::expected<std::string, std::string> get_api_key();

// Whether a non-blank key is stored; every store failure gives false.
[[nodiscard]] bool has_api_key();

// Stores the key trimmed; a blank key is refused with "Ключ пустой".
[[nodiscard]] std::expected<void, std::string> set_api_key(std::string_view key);

// English name of a language code for prompts; unknown codes give "Russian".
[[nodiscard]] std::string_view lang_name(std::string_view code);

// The command handlers.
[[nodiscard]] std::expected<json::OrderedJson, std::string> get_settings(const std::string& db_path);
[[nodiscard]] std::expected<void, std::string> save_settings(const std::string& db_path, const Settings& s);
[[nodiscard]] std::expected<void, std::string> delete_all_settings_and_key(const std::string& db_path);

}  // namespace vennic::settings

namespace vennic::settings {
// get_settings, save_settings, set_api_key, has_api_key,
// delete_all_settings_and_key.
void register_commands(command::CommandTable& table);
}  // namespace vennic::settings
