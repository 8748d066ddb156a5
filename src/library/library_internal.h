// Helpers shared by the character command files; not used elsewhere.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "db/db.h"
#include "models/json.h"
#include "state/app_state.h"

namespace vennic::library::detail {

// The card PNG and thumbnail paths of a character id in the avatars folder.
[[nodiscard]] std::string card_png_path(const state::AppState& st, std::string_view id);
[[nodiscard]] std::string thumb_path(const state::AppState& st, std::string_view id);

// Stored card JSON parsed strictly; the error is "Повреждён JSON карточки: "
// + the parser's text.
[[nodiscard]] std::expected<json::Json, std::string> parse_card(std::string_view raw_json);

// The stored card JSON text of a character; "Персонаж не найден" when the
// row cannot be read.
[[nodiscard]] std::expected<std::string, std::string> read_raw_json(db::Connection& conn, std::string_view id);


}  // namespace vennic::library::detail
