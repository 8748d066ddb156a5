// Reading suggested player messages out of a model answer.
//
// Model answers are read leniently: the numbered tags the prompt asks for,
// else a JSON array of texts (fenced or not), else a bulleted or numbered
// list. Whatever the answer holds, the result is at most kMaxVariants
// cleaned, non-empty texts without case-insensitive repeats; no answer can
// make these functions fail (RE2 runs in linear time, and JSON goes through
// the strict reader with its depth limit).
//
// Thread-safety: pure functions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vennic::suggest {

inline constexpr std::size_t kMaxVariants = 4;

// One raw variant with surrounding white space, a leading speaker label
// ("User:", "Player:", "Пользователь:", "Игрок:" in any letter case) and
// surrounding double quotes, then guillemets, removed. May be empty.
[[nodiscard]] std::string clean_variant(std::string_view text);

// Up to four cleaned variants; the three readings are tried in order, each
// only when the one before gave nothing.
[[nodiscard]] std::vector<std::string> parse_variants(std::string_view answer);

// Whether a variant speaks of the player from outside: it begins (trimmed,
// lower case, plain prefix test) with a generic player word or the player's
// own name. A deliberately coarse test: it only decides whether to ask the
// model once more.
[[nodiscard]] bool player_written_in_third_person(const std::vector<std::string>& variants,
                                                  std::string_view player_name);

}  // namespace vennic::suggest
