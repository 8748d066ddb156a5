/*
 * Keeps the settings record in one database row and the API key in the secret store. A table of
 * fields drives both directions, so reading, writing and the command contract agree on names and
 * order. Loading falls back to defaults, while saving and deleting report their errors. Functions
 * that touch the store connect first, so an unreachable store and a failed operation get different
 * texts.
 */
#include "settings/settings.h"

#include <array>

#include <fmt/format.h>

#include "models/record_table.h"
#include "models/utf8.h"
#include "platform/secret_store.h"
#include "security/pin_record.h"

// The stored form and the array form's order.
template <>
struct vennic::models::RecordTable<vennic::settings::Settings> {
  using R = vennic::settings::Settings;
  // Shows up in error texts, such as "expected struct Settings".
  static constexpr std::string_view name = "Settings";
  // The order is a contract: the array form is read by position, so a field put in the middle
  // would shift the values after it. The names are the keys of rows already stored; a renamed key
  // would be skipped as unknown and its value lost to the default.
  static constexpr auto fields = std::tuple{
      field("targetLang", &R::target_lang),
      field("translationModel", &R::translation_model),
      field("chatModel", &R::chat_model),
      field("userName", &R::user_name),
      field("userAge", &R::user_age),
      field("userDescription", &R::user_description),
      field("temperature", &R::temperature),
      field("maxTokens", &R::max_tokens),
      field("defaultReplyLength", &R::default_reply_length),
      field("theme", &R::theme),
      field("baseUrl", &R::base_url),
      field("promptRules", &R::prompt_rules),
      field("promptVoice", &R::prompt_voice),
      field("promptStyle", &R::prompt_style),
      field("chatBackdrop", &R::chat_backdrop),
      field("telemetryEnabled", &R::telemetry_enabled),
      field("lockAutoMinutes", &R::lock_auto_minutes),
  };
};

namespace vennic::settings {
namespace {

using json::Json;
using json::OrderedJson;

constexpr std::string_view kKeyEmpty = "Ключ пустой";
constexpr std::string_view kKeyMissing = "Ключ nano-gpt не задан. Откройте настройки и добавьте ключ.";
constexpr std::string_view kStoreUnavailable = "Keychain недоступен: {}";
constexpr std::string_view kKeySaveFailed = "Не удалось сохранить ключ в Keychain: {}";
constexpr std::string_view kKeyReadFailed = "Не удалось прочитать ключ из Keychain: {}";
constexpr std::string_view kKeyDeleteFailed = "Не удалось удалить ключ из Keychain: {}";
constexpr std::string_view kSaveFailed = "Не удалось сохранить настройки: {}";

constexpr std::string_view kSelectSql = "SELECT value FROM settings WHERE key = 'app'";
// The first save inserts the row and later ones replace its value, so the record stays a single
// row.
constexpr std::string_view kUpsertSql =
    "INSERT INTO settings (key, value) VALUES ('app', ?1) ON CONFLICT(key) DO UPDATE SET value = excluded.value";
// Clears the whole table, not just the row under 'app'.
constexpr std::string_view kDeleteSql = "DELETE FROM settings";

// Compares trimmed but replaces the whole text, so spaces around the old id disappear with it.
// Other ids keep their spaces.
void upgrade_retired_model(std::string& model) {
  if (utf8::trim(model) == kRetiredModel) model = std::string(kSuccessorModel);
}

// A sorted-key document of the record: the settings answer is a document
// tree, whose objects keep their keys in sorted order.
OrderedJson sorted(const OrderedJson& record) {
  // Filling this tree sorts the keys, and copying them out in that order keeps it. The two JSON
  // types differ, so each value crosses over as text. In the settings answer, hasApiKey thus lands
  // between defaultReplyLength and lockAutoMinutes instead of at the end.
  Json tree = Json::object();
  for (auto it = record.begin(); it != record.end(); ++it) tree[it.key()] = Json::parse(it.value().dump());
  OrderedJson out = OrderedJson::object();
  for (auto it = tree.begin(); it != tree.end(); ++it) out[it.key()] = OrderedJson::parse(it.value().dump());
  return out;
}

}  // namespace

std::expected<Settings, std::string> read_settings(const Json& v) { return models::read_record<Settings>(v); }

std::expected<Settings, std::string> parse_settings(std::string_view text) {
  auto tree = json::parse_strict(text);
  if (!tree) return std::unexpected(tree.error());
  return read_settings(*tree);
}

OrderedJson to_json(const Settings& s) { return models::record_tree(s); }

models::RecordKeys describe_settings() { return models::describe_record<Settings>(); }

Settings load(db::Connection& conn) {
  // Starts as the defaults and is replaced only by a fully read record, so stored values and
  // defaults are not mixed after an error.
  Settings s;
  auto stmt = conn.prepare(kSelectSql);
  if (stmt) {
    auto row = stmt->step();
    // Three cases keep the defaults here: the step failed, there is no row, or the value is not
    // text.
    if (row && *row && stmt->is_text(0)) {
      if (auto read = parse_settings(stmt->text(0))) s = std::move(*read);
    }
  }
  // Done after reading so that callers need not know the old id. On the defaults it changes
  // nothing, as both models are empty.
  upgrade_retired_model(s.chat_model);
  upgrade_retired_model(s.translation_model);
  return s;
}

Settings load(const std::string& db_path) {
  auto conn = db::open(db_path);
  if (!conn) return Settings{};
  return load(*conn);
}

std::expected<std::string, std::string> get_api_key() {
  auto store = platform::secret_store();
  if (auto r = store->connect(); !r) return std::unexpected(fmt::format(kStoreUnavailable, r.error()));
  auto item = store->get(kApiKeyAccount);
  if (!item) return std::unexpected(fmt::format(kKeyReadFailed, item.error()));
  // The first test guards the second: the inner value may be read only when an item exists.
  if (!item->has_value() || utf8::is_blank(**item)) return std::unexpected(std::string(kKeyMissing));
  return std::move(**item);
}

bool has_api_key() { return get_api_key().has_value(); }

std::expected<void, std::string> set_api_key(std::string_view key) {
  // Trimmed and checked before the store is touched, so a blank key leaves the stored one as it
  // was.
  const std::string_view trimmed = utf8::trim(key);
  if (trimmed.empty()) return std::unexpected(std::string(kKeyEmpty));
  auto store = platform::secret_store();
  if (auto r = store->connect(); !r) return std::unexpected(fmt::format(kStoreUnavailable, r.error()));
  if (auto r = store->set(kApiKeyAccount, trimmed); !r) return std::unexpected(fmt::format(kKeySaveFailed, r.error()));
  return {};
}

std::string_view lang_name(std::string_view code) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kNames = {{
      {"ru", "Russian"},
      {"en", "English"},
      {"uk", "Ukrainian"},
      {"es", "Spanish"},
      {"de", "German"},
      {"fr", "French"},
      {"it", "Italian"},
      {"pt", "Portuguese"},
      {"pl", "Polish"},
      {"tr", "Turkish"},
      {"ja", "Japanese"},
      {"ko", "Korean"},
      {"zh", "Chinese"},
      {"ar", "Arabic"},
      {"hi", "Hindi"},
  }};
  // Compares exactly, without folding case or trimming: "EN" and "en " both fall through to
  // Russian. The returned view points at static text and stays valid.
  for (const auto& [c, name] : kNames)
    if (c == code) return name;
  return "Russian";
}

std::expected<OrderedJson, std::string> get_settings(const std::string& db_path) {
  auto conn = db::open(db_path);
  if (!conn) return std::unexpected(conn.error());
  // Only a database that cannot be opened is an error here; a damaged row still answers with the
  // defaults.
  OrderedJson record = to_json(load(*conn));
  // Not a field of the record. If the front end sends this answer back to be saved, read_settings
  // skips the key as unknown.
  record["hasApiKey"] = has_api_key();
  return sorted(record);
}

std::expected<void, std::string> save_settings(const std::string& db_path, const Settings& s) {
  auto conn = db::open(db_path);
  if (!conn) return std::unexpected(conn.error());
  auto stmt = conn->prepare(kUpsertSql);
  if (!stmt) return std::unexpected(fmt::format(kSaveFailed, stmt.error()));
  // Held in a named variable so that the text outlives run(), whether or not bind copies it.
  const std::string text = json::dump(to_json(s));
  stmt->bind(1, std::string_view(text));
  if (auto r = stmt->run(); !r) return std::unexpected(fmt::format(kSaveFailed, r.error()));
  return {};
}

// Works in the order key, PIN, rows and stops at the first failure without undoing earlier steps.
// If the PIN cannot be deleted, the key is already gone but the rows remain. Calling it again is
// fine, since removing an absent item succeeds.
std::expected<void, std::string> delete_all_settings_and_key(const std::string& db_path) {
  auto store = platform::secret_store();
  if (auto r = store->connect(); !r) return std::unexpected(fmt::format(kStoreUnavailable, r.error()));
  if (auto r = store->remove(kApiKeyAccount); !r) return std::unexpected(fmt::format(kKeyDeleteFailed, r.error()));
  // This error already carries its full text, so it is passed on unwrapped.
  if (auto r = security::delete_pin(); !r) return std::unexpected(r.error());
  auto conn = db::open(db_path);
  if (!conn) return std::unexpected(conn.error());
  if (auto r = conn->exec(kDeleteSql); !r) return std::unexpected(r.error());
  return {};
}

}  // namespace vennic::settings
