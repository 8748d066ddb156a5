/*
 * Builds the avatars-folder paths of a character from its id, and fetches and parses its stored
 * card JSON, so that callers share one naming scheme and one set of user-facing errors.
 */
#include "library/library_internal.h"

#include <filesystem>

#include "library/library.h"
#include "card/texts.h"

namespace vennic::library::detail {

std::string card_png_path(const state::AppState& st, std::string_view id) {
  return (std::filesystem::path(st.data_paths.avatars_dir) / (std::string(id) + ".png")).string();
}

std::string thumb_path(const state::AppState& st, std::string_view id) {
  return (std::filesystem::path(st.data_paths.avatars_dir) / (std::string(id) + "_thumb.jpg")).string();
}

std::expected<json::Json, std::string> parse_card(std::string_view raw_json) {
  auto card = json::parse_strict(raw_json);
  if (!card) return std::unexpected(std::string(card::kBadCardJsonPrefix) + card.error());
  return card;
}

std::expected<std::string, std::string> read_raw_json(db::Connection& conn, std::string_view id) {
  // A failed prepare, a failed step, a missing row and a column that is not text all give this one
  // answer.
  const auto not_found = [] { return std::unexpected(std::string(kCharacterNotFound)); };
  auto q = conn.prepare("SELECT raw_json FROM characters WHERE id = ?1");
  if (!q) return not_found();
  q->bind(1, id);
  auto row = q->step();
  if (!row || !*row || !q->is_text(0)) return not_found();
  return q->text(0);
}

}  // namespace vennic::library::detail
