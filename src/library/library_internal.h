// Helpers shared by the character command files; not used elsewhere.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/db.h"
#include "image/image.h"
#include "models/json.h"
#include "state/app_state.h"

namespace vennic::library::detail {

// The card PNG and thumbnail paths of a character id in the avatars folder.
[[nodiscard]] std::string card_png_path(const state::AppState& st, std::string_view id);
[[nodiscard]] std::string thumb_path(const state::AppState& st, std::string_view id);

// The thumbnail JPEG of a decoded picture (what make_thumb writes for the
// picture's file); nothing when it cannot be encoded.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> thumb_jpeg(image::Image picture);

// Stored card JSON parsed strictly; the error is "Повреждён JSON карточки: "
// + the parser's text.
[[nodiscard]] std::expected<json::Json, std::string> parse_card(std::string_view raw_json);

// The stored card JSON text of a character; "Персонаж не найден" when the
// row cannot be read.
[[nodiscard]] std::expected<std::string, std::string> read_raw_json(db::Connection& conn, std::string_view id);

// "data:image/jpeg;base64," + the Base64 of `bytes`: what `data_url` makes
// of a file holding them.
[[nodiscard]] std::string jpeg_data_url(std::string_view bytes);

}  // namespace vennic::library::detail
