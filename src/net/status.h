// Standard HTTP reason phrases, for error texts that name a status.
#pragma once

#include <string_view>

namespace vennic::net {

// The registered phrase of a status ("Not Found" for 404), or
// "<unknown status code>" for a status that has none.
[[nodiscard]] std::string_view reason_phrase(long status);

}  // namespace vennic::net
