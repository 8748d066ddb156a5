/*
 * Chooses the web origin for the process and decides whether there is one at all. product_origin
 * starts from the built-in host, lets the environment replace it if accepted_override agrees, and
 * tests the result with is_unset_origin. An override is checked strictly, piece by piece, while
 * the unset test is lenient and also takes an origin without a scheme.
 */
#include "net/web_host.h"

#include <algorithm>
#include <cstdlib>

#include "models/utf8.h"

namespace vennic::net {

namespace {

// Leaving out '/', '?', '#' and '@' is what refuses a path, a query, a fragment or a user name in
// the authority.
bool is_host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool is_port(std::string_view s) {
  return !s.empty() && s.size() <= 5 && std::ranges::all_of(s, [](char c) { return c >= '0' && c <= '9'; });
}

// Splits "host[:port]" ("[::1]:port" for the IPv6 loopback) and returns the
// host, or nothing when the authority is malformed.
std::optional<std::string_view> host_of(std::string_view authority) {
  std::string_view host = authority;
  std::string_view rest;
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    rest = authority.substr(close + 1);
    if (host != "[::1]") return std::nullopt;
  } else {
    const std::size_t colon = authority.find(':');
    if (colon != std::string_view::npos) {
      host = authority.substr(0, colon);
      rest = authority.substr(colon);
    }
    if (host.empty() || !std::ranges::all_of(host, is_host_char)) return std::nullopt;
  }
  // For "localhost:8080" the rest is ":8080". A bare colon fails, because is_port refuses an empty
  // string.
  if (!rest.empty() && !(rest.front() == ':' && is_port(rest.substr(1)))) return std::nullopt;
  return host;
}

}  // namespace

std::optional<std::string> accepted_override(std::string_view value) {
  while (value.ends_with('/')) value.remove_suffix(1);
  bool https = false;
  std::string_view authority;
  if (value.starts_with("https://")) {
    https = true;
    authority = value.substr(8);
  } else if (value.starts_with("http://")) {
    authority = value.substr(7);
  } else {
    return std::nullopt;
  }
  const auto host = host_of(authority);
  if (!host) return std::nullopt;
  if (!https && *host != "127.0.0.1" && *host != "[::1]" && *host != "localhost") return std::nullopt;
  return std::string(value);
}

bool is_unset_origin(std::string_view origin) {
  const std::size_t scheme = origin.find("://");
  std::string_view host = scheme == std::string_view::npos ? origin : origin.substr(scheme + 3);
  host = host.substr(0, host.find_first_of(":/?#"));
  while (host.ends_with('.')) host.remove_suffix(1);  // "name.invalid." is the same name
  const std::string lower = utf8::ascii_lower(host);
  return lower.empty() || lower == "invalid" || lower.ends_with(".invalid");
}

std::optional<std::string> product_origin() {
  std::string origin(kBuiltInWebHost);
  if (const char* env = std::getenv(kWebHostOverrideVariable)) {
    if (auto o = accepted_override(env)) origin = std::move(*o);
  }
  if (is_unset_origin(origin)) return std::nullopt;
  return origin;
}

}  // namespace vennic::net
