#include "chat/macros.h"

#include <array>
#include <cstddef>
#include <optional>

#include "models/utf8.h"

namespace vennic::chat {
namespace {

// Hand-written scanners in place of pattern matching: each pass is linear
// in its input, and card text never reaches a pattern compiler.

// The end (one past "}}") of a double-brace match starting at `p`, which
// holds "{{": the first brace after the opening pair must begin "}}".
std::optional<std::size_t> double_brace_end(std::string_view s, std::size_t p) {
  for (std::size_t q = p + 2; q < s.size(); ++q) {
    if (s[q] == '{') return std::nullopt;
    if (s[q] == '}') {
      if (q + 1 < s.size() && s[q + 1] == '}') return q + 2;
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::string_view trim(std::string_view s) { return utf8::trim(s); }

std::string pick_first(std::optional<std::string_view> arg) {
  if (!arg) return {};
  std::string_view a = *arg;
  if (auto comma = a.find(','); comma != std::string_view::npos) a = a.substr(0, comma);
  return std::string(trim(a));
}

// The replacement of one double-brace match, given its inner text without
// the white space next to the braces.
std::string resolve_double(std::string_view whole, std::string_view inner, std::string_view character,
                           std::string_view user) {
  if (inner.size() >= 2 && inner.substr(0, 2) == "//") return {};
  std::string_view name_part = inner;
  std::optional<std::string_view> arg;
  if (auto colon = inner.find(':'); colon != std::string_view::npos) {
    name_part = inner.substr(0, colon);
    arg = inner.substr(colon + 1);
  }
  const std::string name = utf8::ascii_lower(trim(name_part));
  if (name == "char" || name == "bot") return std::string(character);
  if (name == "user") return std::string(user);
  if (name == "pick" || name == "random") return pick_first(arg);
  if (name == "roll") return "1";
  return std::string(whole);
}

std::string pass_double(std::string_view s, std::string_view character, std::string_view user) {
  std::string out;
  out.reserve(s.size());
  std::size_t p = 0;
  while (p < s.size()) {
    if (s[p] == '{' && p + 1 < s.size() && s[p + 1] == '{') {
      if (auto end = double_brace_end(s, p)) {
        const std::string_view whole = s.substr(p, *end - p);
        const std::string_view inner = trim(s.substr(p + 2, *end - p - 4));
        out += resolve_double(whole, inner, character, user);
        p = *end;
        continue;
      }
    }
    out += s[p];
    ++p;
  }
  return out;
}

// Case-insensitive match of one ASCII word at `pos` under simple Unicode
// case folding: besides the two ASCII cases, "s" also matches U+017F LONG S
// (the only non-ASCII fold among the letters of char, bot and user).
// Answers the byte length matched.
std::optional<std::size_t> match_word_folded(std::string_view s, std::size_t pos, std::string_view word) {
  std::size_t p = pos;
  for (char w : word) {
    if (p >= s.size()) return std::nullopt;
    const char32_t c = utf8::next(s, p);
    const bool same = c < 0x80 && (static_cast<char>(c) | 0x20) == w;
    const bool long_s = w == 's' && c == 0x017F;
    if (!same && !long_s) return std::nullopt;
  }
  return p - pos;
}

// Passes 2 and 3: "<word>" or "{word}" for word in char, bot, user.
std::string pass_bracket(std::string_view s, char open, char close, std::string_view character, std::string_view user) {
  static constexpr std::array<std::string_view, 3> kWords = {"char", "bot", "user"};
  std::string out;
  out.reserve(s.size());
  std::size_t p = 0;
  while (p < s.size()) {
    if (s[p] == open) {
      bool replaced = false;
      for (std::string_view word : kWords) {
        auto len = match_word_folded(s, p + 1, word);
        if (!len) continue;
        const std::size_t close_at = p + 1 + *len;
        if (close_at >= s.size() || s[close_at] != close) continue;
        // Only the plain ASCII spelling of "user" names the user; every
        // other match (char, bot, or a folded spelling) is the character.
        const std::string_view matched = s.substr(p + 1, *len);
        out += utf8::ascii_lower(matched) == "user" ? user : character;
        p = close_at + 1;
        replaced = true;
        break;
      }
      if (replaced) continue;
    }
    out += s[p];
    ++p;
  }
  return out;
}

}  // namespace

std::string replace_macros(std::string_view text, std::string_view character_name, std::string_view user_name) {
  std::string out = pass_double(text, character_name, user_name);
  out = pass_bracket(out, '<', '>', character_name, user_name);
  return pass_bracket(out, '{', '}', character_name, user_name);
}

}  // namespace vennic::chat
