// Texts of the database's own answers that the commands above pass on.
#pragma once

#include <string_view>

namespace vennic::db {

inline constexpr std::string_view kChatNotFound = "Чат не найден";

}  // namespace vennic::db
