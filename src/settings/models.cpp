/*
 * Asks the service for its models and tries out a key with one tiny completion. Both calls first
 * read the settings from the database and stop if it cannot be opened, then settle key and address
 * and hand them to the nanogpt client. They differ over the stored key: the list goes on without
 * one, the test does not.
 */
#include "settings/models.h"

#include "db/db.h"
#include "models/utf8.h"
#include "nanogpt/nanogpt.h"
#include "settings/settings.h"

namespace vennic::settings {

namespace {

constexpr std::string_view kPing = "ping";
constexpr double kPingTemperature = 0.0;
constexpr std::uint32_t kPingTokens = 8;

// Reports a database that cannot be opened, where settings::load with a path would quietly give
// the defaults.
std::expected<settings::Settings, std::string> load_settings(const state::AppState& st) {
  auto conn = db::open(st.data_paths.db_path);
  if (!conn) return std::unexpected(conn.error());
  return settings::load(*conn);
}

// A blank text counts as not given, so an empty input field falls back to the stored value.
bool given(const std::optional<std::string>& v) { return v.has_value() && !utf8::is_blank(*v); }

}  // namespace

std::expected<std::vector<models::ModelInfo>, std::string> list_models(const state::AppState& st) {
  auto s = load_settings(st);
  if (!s) return std::unexpected(s.error());
  auto key = settings::get_api_key();
  return nanogpt::list_models(*st.client, nanogpt::base_url(s->base_url), key ? *key : std::string());
}

std::expected<std::string, std::string> test_api_key(const state::AppState& st, const std::optional<std::string>& key,
                                                     const std::optional<std::string>& model,
                                                     const std::optional<std::string>& base_url) {
  auto s = load_settings(st);
  if (!s) return std::unexpected(s.error());
  std::string use_key;
  if (given(key)) {
    use_key = *key;
  } else {
    auto stored = settings::get_api_key();
    if (!stored) return std::unexpected(stored.error());
    use_key = std::move(*stored);
  }
  const std::string use_model = given(model) ? *model : s->translation_model;
  // Checked after the fallback, so it fires only when the stored translation model is blank too. A
  // missing key is reported before this.
  if (utf8::is_blank(use_model)) return std::unexpected(std::string(kNoTestModel));
  // Tests presence only, not given(): a blank address has a meaning of its own and must not fall
  // back to the stored one.
  const std::string url = base_url ? nanogpt::base_url(*base_url) : nanogpt::base_url(s->base_url);
  auto answer = nanogpt::complete(*st.client, url, use_key, utf8::trim(use_model),
                                  {nanogpt::ApiMessage::make("user", kPing)}, kPingTemperature, kPingTokens);
  if (!answer) return std::unexpected(answer.error());
  return std::string(kKeyWorks);
}

}  // namespace vennic::settings
