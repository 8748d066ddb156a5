#include "models/surrogates.h"

#include <optional>

namespace vennic::json {
namespace {

// The code unit of a "\uXXXX" escape starting at `i` (the backslash), if any.
std::optional<unsigned> unicode_escape(std::string_view t, std::size_t i) {
  if (i + 6 > t.size() || t[i] != '\\' || t[i + 1] != 'u') return std::nullopt;
  unsigned v = 0;
  for (std::size_t k = i + 2; k < i + 6; ++k) {
    const char c = t[k];
    unsigned d;
    if (c >= '0' && c <= '9') {
      d = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      d = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      d = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    v = v * 16 + d;
  }
  return v;
}

bool is_high(unsigned u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low(unsigned u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

std::string replace_lone_surrogate_escapes(std::string_view t) {
  std::string out;
  out.reserve(t.size());
  std::size_t i = 0;
  while (i < t.size()) {
    if (t[i] != '\\' || i + 1 >= t.size()) {
      out += t[i++];
      continue;
    }
    // Escapes are read in pairs of characters, so "\\ud800" (an escaped
    // backslash and plain text) is never mistaken for an escape.
    auto u = unicode_escape(t, i);
    if (!u) {
      out.append(t.substr(i, 2));
      i += 2;
      continue;
    }
    if (is_high(*u)) {
      auto next = unicode_escape(t, i + 6);
      if (next && is_low(*next)) {
        out.append(t.substr(i, 12));
        i += 12;
        continue;
      }
      out += "\\ufffd";
    } else if (is_low(*u)) {
      out += "\\ufffd";
    } else {
      out.append(t.substr(i, 6));
    }
    i += 6;
  }
  return out;
}


}  // namespace vennic::json
