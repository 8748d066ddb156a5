// The app origin: the page and its files are served from
// vennic://localhost/, and only that origin may call the back end.
//
// Thread-safety: pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vennic::app {

inline constexpr std::string_view kAppScheme = "vennic";
inline constexpr std::string_view kAppHost = "localhost";
inline constexpr std::string_view kAppPageUri = "vennic://localhost/";

// The raw (still percent-encoded) path of a URI of the app origin, without
// query and fragment; "/" when the URI has no path. Nothing for any other
// origin: another scheme or host, a port, user information. WebKit hands
// URIs over normalised, so scheme and host are compared as lower case.
[[nodiscard]] std::optional<std::string> app_path(std::string_view uri);

[[nodiscard]] inline bool is_app_uri(std::string_view uri) { return app_path(uri).has_value(); }

}  // namespace vennic::app
