#include "settings/settings.h"

#include <array>

#include <fmt/format.h>

#include "models/utf8.h"
#include "platform/secret_store.h"
#include "security/pin_record.h"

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
constexpr std::string_view kUpsertSql =
    "INSERT INTO settings (key, value) VALUES ('app', ?1) ON CONFLICT(key) DO UPDATE SET value = excluded.value";
constexpr std::string_view kDeleteSql = "DELETE FROM settings";

constexpr std::size_t kFieldCount = 17;
constexpr std::array<std::string_view, kFieldCount> kKeys = {
    "targetLang", "translationModel",   "chatModel", "userName",    "userAge",     "userDescription",
    "temperature", "maxTokens",         "defaultReplyLength", "theme", "baseUrl", "promptRules",
    "promptVoice", "promptStyle",       "chatBackdrop", "telemetryEnabled", "lockAutoMinutes"};

// Assigns field `index` (the table order) from `v`; the error is the
// reader's reason.
std::expected<void, std::string> assign(Settings& s, std::size_t index, const Json& v) {
  auto text = [&v](std::string& field) -> std::expected<void, std::string> {
    auto r = json::read_string(v);
    if (!r) return std::unexpected(r.error());
    field = std::move(*r);
    return {};
  };
  auto u32 = [&v](std::uint32_t& field) -> std::expected<void, std::string> {
    auto r = json::read_u32(v);
    if (!r) return std::unexpected(r.error());
    field = *r;
    return {};
  };
  switch (index) {
    case 0: return text(s.target_lang);
    case 1: return text(s.translation_model);
    case 2: return text(s.chat_model);
    case 3: return text(s.user_name);
    case 4: return text(s.user_age);
    case 5: return text(s.user_description);
    case 6: {
      auto r = json::read_f64(v);
      if (!r) return std::unexpected(r.error());
      s.temperature = *r;
      return {};
    }
    case 7: return u32(s.max_tokens);
    case 8: return text(s.default_reply_length);
    case 9: return text(s.theme);
    case 10: return text(s.base_url);
    case 11: return text(s.prompt_rules);
    case 12: return text(s.prompt_voice);
    case 13: return text(s.prompt_style);
    case 14: return text(s.chat_backdrop);
    case 15: {
      auto r = json::read_bool(v);
      if (!r) return std::unexpected(r.error());
      s.telemetry_enabled = *r;
      return {};
    }
    case 16: return u32(s.lock_auto_minutes);
    default: return {};
  }
}

void upgrade_retired_model(std::string& model) {
  if (utf8::trim(model) == kRetiredModel) model = std::string(kSuccessorModel);
}

// A sorted-key document of the record: the settings answer is a document
// tree, whose objects keep their keys in sorted order.
OrderedJson sorted(const OrderedJson& record) {
  Json tree = Json::object();
  for (auto it = record.begin(); it != record.end(); ++it) tree[it.key()] = Json::parse(it.value().dump());
  OrderedJson out = OrderedJson::object();
  for (auto it = tree.begin(); it != tree.end(); ++it) out[it.key()] = OrderedJson::parse(it.value().dump());
  return out;
}

}  // namespace

std::expected<Settings, std::string> read_settings(const Json& v) {
  Settings s;
  if (v.is_object()) {
    for (auto it = v.begin(); it != v.end(); ++it) {
      for (std::size_t k = 0; k < kKeys.size(); ++k) {
        if (it.key() != kKeys[k]) continue;
        if (auto r = assign(s, k, it.value()); !r) return std::unexpected(r.error());
      }
    }
    return s;
  }
  if (v.is_array()) {
    if (v.size() > kFieldCount)
      return std::unexpected(fmt::format("invalid length {}, expected fewer elements in array", v.size()));
    for (std::size_t k = 0; k < v.size(); ++k)
      if (auto r = assign(s, k, v[k]); !r) return std::unexpected(r.error());
    return s;
  }
  return std::unexpected(json::invalid_type(v, "struct Settings"));
}

std::expected<Settings, std::string> parse_settings(std::string_view text) {
  auto tree = json::parse_strict(text);
  if (!tree) return std::unexpected(tree.error());
  return read_settings(*tree);
}

OrderedJson to_json(const Settings& s) {
  OrderedJson j = OrderedJson::object();
  j["targetLang"] = s.target_lang;
  j["translationModel"] = s.translation_model;
  j["chatModel"] = s.chat_model;
  j["userName"] = s.user_name;
  j["userAge"] = s.user_age;
  j["userDescription"] = s.user_description;
  j["temperature"] = s.temperature;
  j["maxTokens"] = s.max_tokens;
  j["defaultReplyLength"] = s.default_reply_length;
  j["theme"] = s.theme;
  j["baseUrl"] = s.base_url;
  j["promptRules"] = s.prompt_rules;
  j["promptVoice"] = s.prompt_voice;
  j["promptStyle"] = s.prompt_style;
  j["chatBackdrop"] = s.chat_backdrop;
  j["telemetryEnabled"] = s.telemetry_enabled;
  j["lockAutoMinutes"] = s.lock_auto_minutes;
  return j;
}

Settings load(db::Connection& conn) {
  Settings s;
  auto stmt = conn.prepare(kSelectSql);
  if (stmt) {
    auto row = stmt->step();
    if (row && *row && stmt->is_text(0)) {
      if (auto read = parse_settings(stmt->text(0))) s = std::move(*read);
    }
  }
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
  if (!item->has_value() || utf8::is_blank(**item)) return std::unexpected(std::string(kKeyMissing));
  return std::move(**item);
}

bool has_api_key() { return get_api_key().has_value(); }

std::expected<void, std::string> set_api_key(std::string_view key) {
  const std::string_view trimmed = utf8::trim(key);
  if (trimmed.empty()) return std::unexpected(std::string(kKeyEmpty));
  auto store = platform::secret_store();
  if (auto r = store->connect(); !r) return std::unexpected(fmt::format(kStoreUnavailable, r.error()));
  if (auto r = store->set(kApiKeyAccount, trimmed); !r) return std::unexpected(fmt::format(kKeySaveFailed, r.error()));
  return {};
}

std::string_view lang_name(std::string_view code) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kNames = {{
      {"ru", "Russian"},  {"en", "English"}, {"uk", "Ukrainian"}, {"es", "Spanish"}, {"de", "German"},
      {"fr", "French"},   {"it", "Italian"}, {"pt", "Portuguese"}, {"pl", "Polish"}, {"tr", "Turkish"},
      {"ja", "Japanese"}, {"ko", "Korean"},  {"zh", "Chinese"},    {"ar", "Arabic"}, {"hi", "Hindi"},
  }};
  for (const auto& [c, name] : kNames)
    if (c == code) return name;
  return "Russian";
}

std::expected<OrderedJson, std::string> get_settings(const std::string& db_path) {
  auto conn = db::open(db_path);
  if (!conn) return std::unexpected(conn.error());
  OrderedJson record = to_json(load(*conn));
  record["hasApiKey"] = has_api_key();
  return sorted(record);
}

std::expected<void, std::string> save_settings(const std::string& db_path, const Settings& s) {
  auto conn = db::open(db_path);
  if (!conn) return std::unexpected(conn.error());
  auto stmt = conn->prepare(kUpsertSql);
  if (!stmt) return std::unexpected(fmt::format(kSaveFailed, stmt.error()));
  const std::string text = json::dump(to_json(s));
  stmt->bind(1, std::string_view(text));
  if (auto r = stmt->run(); !r) return std::unexpected(fmt::format(kSaveFailed, r.error()));
  return {};
}

std::expected<void, std::string> delete_all_settings_and_key(const std::string& db_path) {
  auto store = platform::secret_store();
  if (auto r = store->connect(); !r) return std::unexpected(fmt::format(kStoreUnavailable, r.error()));
  if (auto r = store->remove(kApiKeyAccount); !r) return std::unexpected(fmt::format(kKeyDeleteFailed, r.error()));
  if (auto r = security::delete_pin(); !r) return std::unexpected(r.error());
  auto conn = db::open(db_path);
  if (!conn) return std::unexpected(conn.error());
  if (auto r = conn->exec(kDeleteSql); !r) return std::unexpected(r.error());
  return {};
}

}  // namespace vennic::settings
