// Texts about a stored card that the commands answer.
#pragma once

#include <string_view>

namespace vennic::card {

// Followed by the parser's text.
inline constexpr std::string_view kBadCardJsonPrefix = "Повреждён JSON карточки: ";

}  // namespace vennic::card
