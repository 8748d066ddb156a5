#include "models/surrogates.h"

#include "models/utf8.h"

namespace vennic::json {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kMarkBase = 0xF0000;  // marks U+F0000..U+F07FF stand for halves D800..DFFF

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

// Walks the escapes of `t` and hands each lone half to `lone(out, half)`;
// `pair(high)` sees the high half of every valid escaped pair.
template <class Lone, class Pair>
std::string rewrite(std::string_view t, Lone lone, Pair pair) {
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
        pair(*u);
        out.append(t.substr(i, 12));
        i += 12;
        continue;
      }
      lone(out, *u);
    } else if (is_low(*u)) {
      lone(out, *u);
    } else {
      out.append(t.substr(i, 6));
    }
    i += 6;
  }
  return out;
}

// The half a mark at `i` of a decoded string stands for, if one is there.
std::optional<char32_t> mark_at(std::string_view s, std::size_t i) {
  if (i + 4 > s.size()) return std::nullopt;
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  if (b(0) != 0xF3 || b(1) != 0xB0 || b(2) < 0x80 || b(2) > 0x9F || b(3) < 0x80 || b(3) > 0xBF) return std::nullopt;
  return char32_t{0xD800} + (((b(2) & 0x3Fu) << 6) | (b(3) & 0x3Fu));
}

}  // namespace

std::string replace_lone_surrogate_escapes(std::string_view t) {
  return rewrite(
      t, [](std::string& out, unsigned) { out += "\\ufffd"; }, [](unsigned) {});
}

MarkedText mark_lone_surrogate_escapes(std::string_view t) {
  bool may_hold_marks = t.find("\xF3\xB0") != std::string_view::npos;
  bool marked = false;
  std::string text = rewrite(
      t,
      [&](std::string& out, unsigned half) {
        utf8::append(out, kMarkBase + (half - 0xD800));
        marked = true;
      },
      [&](unsigned high) { may_hold_marks = may_hold_marks || high == 0xDB80 || high == 0xDB81; });
  if (may_hold_marks) return {replace_lone_surrogate_escapes(t), false};
  return {std::move(text), marked};
}

std::string SurrogateJoiner::take(std::string_view s, bool has_marks) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  if (!has_marks) {
    out = finish();
    out.append(s);
    return out;
  }
  if (waiting_) {
    const auto first = mark_at(s, 0);
    if (first && is_low(*first)) {
      utf8::append(out, 0x10000 + ((*waiting_ - 0xD800) << 10) + (*first - 0xDC00));
      i = 4;
    } else {
      utf8::append(out, kReplacement);
    }
    waiting_.reset();
  }
  while (i < s.size()) {
    const auto half = mark_at(s, i);
    if (!half) {
      out += s[i++];
      continue;
    }
    if (is_high(*half) && i + 4 == s.size()) {
      waiting_ = *half;
    } else {
      utf8::append(out, kReplacement);
    }
    i += 4;
  }
  return out;
}

std::string SurrogateJoiner::finish() {
  std::string out;
  if (waiting_) utf8::append(out, kReplacement);
  waiting_.reset();
  return out;
}

}  // namespace vennic::json
