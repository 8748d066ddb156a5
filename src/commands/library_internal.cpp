/*
 * Composes the image paths of a character, parses card text and looks up the target language in
 * the settings table. The path functions only join strings and do not check that a file exists. A
 * failed parse is reported to the caller, while a failed language lookup is not.
 */
#include "commands/library_internal.h"

#include <filesystem>

#include "commands/characters.h"

namespace vennic::commands::detail {

std::string card_png_path(const state::AppState& st, std::string_view id) {
  return (std::filesystem::path(st.data_paths.avatars_dir) / (std::string(id) + ".png")).string();
}

std::string thumb_path(const state::AppState& st, std::string_view id) {
  return (std::filesystem::path(st.data_paths.avatars_dir) / (std::string(id) + "_thumb.jpg")).string();
}

std::expected<json::Json, std::string> parse_card(std::string_view raw_json) {
  auto card = json::parse_strict(raw_json);
  if (!card) return std::unexpected(std::string(kErrBadCardJson) + card.error());
  return card;
}

// A database error, a missing row, a value that is not text, broken JSON and an absent or
// non-string `targetLang` all give "ru". A stored string is returned unchecked, even an empty one.
std::string settings_target_lang(db::Connection& conn) {
  constexpr std::string_view kDefault = "ru";
  auto st = conn.prepare("SELECT value FROM settings WHERE key = 'app'");
  if (!st) return std::string(kDefault);
  auto row = st->step();
  if (!row || !*row || !st->is_text(0)) return std::string(kDefault);
  auto doc = json::parse_strict(st->text(0));
  if (!doc || !doc->is_object()) return std::string(kDefault);
  auto it = doc->find("targetLang");
  if (it == doc->end()) return std::string(kDefault);
  if (!it->is_string()) return std::string(kDefault);
  return it->get<std::string>();
}

}  // namespace vennic::commands::detail
