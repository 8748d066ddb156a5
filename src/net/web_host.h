// The product's own web host: update manifest, release history and the
// heartbeat all live under this one origin.
//
// The origin is fixed at build time (the CMake cache variable
// VENNIC_WEB_HOST, by default a reserved ".invalid" host, so that no build
// talks to a stranger's server). A build left at such a name has no web
// host: no request is ever sent to a name that cannot exist, so the update
// check and the heartbeat stay silent. Tests point the program at a
// loopback fake through the environment variable VENNIC_TEST_WEB_HOST; it
// is honoured only for an https origin or an http origin on 127.0.0.1,
// [::1] or localhost, and ignored otherwise, so it can never downgrade the
// real host to clear-text HTTP on the network.
//
// Thread-safety: pure functions (the variable is read at every call).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vennic::net {

inline constexpr std::string_view kBuiltInWebHost = VENNIC_WEB_HOST;
inline constexpr const char* kWebHostOverrideVariable = "VENNIC_TEST_WEB_HOST";

// The override, without a trailing "/", when it is an acceptable origin:
// "https://" or "http://" followed by host[:port] and nothing else (no
// path, user, query), http only for the loopback names.
[[nodiscard]] std::optional<std::string> accepted_override(std::string_view value);

// True when the origin is empty or its host lies under the reserved
// top-level name "invalid", which never resolves.
[[nodiscard]] bool is_unset_origin(std::string_view origin);

// The origin to use now: an accepted override, else the built-in host;
// nothing when that origin is unset (`is_unset_origin`).
[[nodiscard]] std::optional<std::string> product_origin();

}  // namespace vennic::net
