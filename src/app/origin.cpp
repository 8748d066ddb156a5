/*
 * Cuts the path out of an app URI with plain prefix and delimiter tests, leaving percent-escapes
 * undecoded.
 */
#include "app/origin.h"

namespace vennic::app {

std::optional<std::string> app_path(std::string_view uri) {
  constexpr std::string_view kPrefix = "vennic://localhost";
  if (!uri.starts_with(kPrefix)) return std::nullopt;
  std::string_view rest = uri.substr(kPrefix.size());
  if (!rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#') return std::nullopt;
  if (const auto cut = rest.find_first_of("?#"); cut != std::string_view::npos) rest = rest.substr(0, cut);
  if (rest.empty()) return std::string("/");
  return std::string(rest);
}

}  // namespace vennic::app
