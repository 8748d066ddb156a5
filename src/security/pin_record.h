// Reading and deleting the stored PIN record (account "app-pin").
#pragma once

#include <expected>
#include <optional>
#include <string>

namespace vennic::security {

inline constexpr const char* kPinAccount = "app-pin";

// The stored record text; nullopt when there is no item or it is blank; an
// error when the store cannot be read (callers treat that as "a PIN exists").
[[nodiscard]] std::expected<std::optional<std::string>, std::string> read_record();

// Deletes the record; an absent record counts as deleted.
[[nodiscard]] std::expected<void, std::string> delete_pin();

}  // namespace vennic::security
