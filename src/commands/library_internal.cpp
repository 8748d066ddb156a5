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

}  // namespace vennic::commands::detail
