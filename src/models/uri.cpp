/*
 * Turns URI text into local file paths. A list is split into lines, each line that is neither
 * blank nor a comment goes to the single-URI check, and a path that passes the scheme and host
 * tests is percent-decoded. A refused URI comes back as an empty optional, which the list reader
 * drops, so one unusable line does not stop the rest.
 */
#include "models/uri.h"

namespace vennic::uri {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The prefix must already be lowercase, since only the text is folded.
bool starts_with_ascii_nocase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // The bound needs both digits inside the text: a final "%4" fails it and is copied as it
    // stands.
    if (s[i] == '%' && i + 2 < s.size()) {
      const int hi = hex_value(s[i + 1]);
      const int lo = hex_value(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

std::optional<std::string> file_uri_to_path(std::string_view uri) {
  if (!starts_with_ascii_nocase(uri, "file://")) return std::nullopt;
  std::string_view rest = uri.substr(7);
  const auto slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view host = rest.substr(0, slash);
  // The length test turns the prefix comparison into an exact match, so "localhost.example" is
  // refused.
  if (!host.empty() && !(host.size() == 9 && starts_with_ascii_nocase(host, "localhost"))) return std::nullopt;
  std::string_view path = rest.substr(slash);
  // A query or fragment is no part of a local file's name.
  if (const auto cut = path.find_first_of("?#"); cut != std::string_view::npos) path = path.substr(0, cut);
  // Decoding after the cut keeps an escaped %3F or %23 as part of the name.
  std::string decoded = percent_decode(path);
  if (decoded.find('\0') != std::string::npos) return std::nullopt;
  return decoded;
}

std::vector<std::string> paths_from_uri_list(std::string_view list) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  // Equality lets an empty list, or the end after a last newline, pass once as an empty line
  // before the break ends the loop.
  while (pos <= list.size()) {
    auto end = list.find('\n', pos);
    if (end == std::string_view::npos) end = list.size();
    std::string_view line = list.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Surrounding blanks are never part of a URI; some sources add them.
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (!line.empty() && line.front() != '#') {
      if (auto p = file_uri_to_path(line)) out.push_back(std::move(*p));
    }
    if (end == list.size()) break;
    pos = end + 1;
  }
  return out;
}

}  // namespace vennic::uri
