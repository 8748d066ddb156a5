// Helpers shared by the command handlers: timestamps and identifiers.
#pragma once

#include <chrono>
#include <string>

namespace vennic::models {

// The current UTC time as RFC 3339: a fraction of 3, 6 or 9 digits only
// when the second is not whole, and always "+00:00". Comparing two such
// texts as text orders them in time.
[[nodiscard]] std::string now();
[[nodiscard]] std::string format_time(std::chrono::system_clock::time_point t);

// A random version-4 UUID, lowercase and hyphenated.
[[nodiscard]] std::string new_uuid();

}  // namespace vennic::models
