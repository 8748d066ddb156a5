#include "models/json_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "models/json.h"
#include "models/utf8.h"

namespace vennic::json {
namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
constexpr char kHex[] = "0123456789abcdef";

// The high bit of every byte of `w` equal to `c` (and maybe of bytes above
// a match: a flag only ever means "some byte of the word matches").
constexpr std::uint64_t bytes_equal(std::uint64_t w, unsigned char c) {
  const std::uint64_t x = w ^ (kOnes * c);
  return (x - kOnes) & ~x & kHigh;
}

// The length of the run at the start of `s` that is written as it stands:
// no control character, quote or backslash, and (`ascii_only`) no byte
// from 0x80 up. Eight bytes at a time; the word holding the first byte that
// needs a look is finished byte by byte.
std::size_t plain_run(const char* s, std::size_t n, bool ascii_only) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, s + i, 8);
    // A byte below 0x20 borrows into its high bit; bytes from 0x80 up have
    // ~w's high bit clear and are caught by the ascii test when asked.
    std::uint64_t flags = ((w - kOnes * 0x20) & ~w & kHigh) | bytes_equal(w, '"') | bytes_equal(w, '\\');
    if (ascii_only) flags |= w & kHigh;
    if (flags != 0) break;
  }
  for (; i < n; ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == '"' || c == '\\' || (ascii_only && c >= 0x80)) break;
  }
  return i;
}

constexpr std::size_t kNone = std::string_view::npos;

// The offset after the string whose opening quote is at `i`, or kNone.
// Only a quote after an even run of backslashes closes it.
std::size_t string_end(std::string_view s, std::size_t i) {
  for (std::size_t from = i + 1; from < s.size();) {
    const void* found = std::memchr(s.data() + from, '"', s.size() - from);
    if (found == nullptr) return kNone;
    const auto quote = static_cast<std::size_t>(static_cast<const char*>(found) - s.data());
    std::size_t slashes = 0;
    while (quote - slashes > i + 1 && s[quote - slashes - 1] == '\\') ++slashes;
    if (slashes % 2 == 0) return quote + 1;
    from = quote + 1;
  }
  return kNone;
}

// The offset after the array or object opening at `i`; while `cuts` is
// given (an array), the commas between its own elements that end a run of
// `run_bytes` or more are added to it, then its "]". kNone when it does
// not end.
std::size_t nested_end(std::string_view s, std::size_t i, std::size_t run_bytes, std::vector<std::size_t>* cuts) {
  std::size_t depth = 0;
  std::size_t run_from = i + 1;
  for (std::size_t j = i + 1; j < s.size();) {
    const char c = s[j];
    if (c == '"') {
      j = string_end(s, j);
      if (j == kNone) return kNone;
      continue;
    }
    if (c == '[' || c == '{') {
      ++depth;
    } else if (c == ']' || c == '}') {
      if (depth == 0) {
        if (cuts != nullptr) cuts->push_back(j);
        return j + 1;
      }
      --depth;
    } else if (c == ',' && depth == 0 && cuts != nullptr && j - run_from >= run_bytes) {
      cuts->push_back(j);
      run_from = j + 1;
    }
    ++j;
  }
  return kNone;
}

}  // namespace

std::optional<std::vector<std::size_t>> array_cuts(std::string_view text, std::size_t run_bytes) {
  if (text.empty() || text.front() != '[') return std::nullopt;
  std::vector<std::size_t> at{0};
  if (nested_end(text, 0, run_bytes, &at) == kNone || at.size() < 3) return std::nullopt;
  return at;
}

std::vector<AnswerPiece> answer_pieces(std::string_view prefix, std::string_view body, std::string_view suffix,
                                       const std::optional<std::vector<std::size_t>>& cuts, std::size_t first_bytes,
                                       std::size_t most_bytes) {
  static constexpr std::string_view kOpen = "[";
  static constexpr std::string_view kClose = "]";
  std::vector<AnswerPiece> pieces(1);
  std::size_t target = first_bytes;
  // Texts join the last piece until it holds `target` bytes; the next text
  // then opens a new one.
  const auto add = [&](std::vector<std::string_view> parts) {
    if (pieces.back().size >= target) {
      pieces.emplace_back();
      target = std::min(target * 2, most_bytes);
    }
    AnswerPiece& piece = pieces.back();
    for (const std::string_view part : parts) piece.size += part.size();
    piece.texts.push_back(std::move(parts));
  };
  if (!cuts) {
    add({prefix, body, suffix});
    return pieces;
  }
  const std::vector<std::size_t>& at = *cuts;
  add({prefix, body.substr(0, at.front() + 1), body.substr(at.back()), suffix});
  for (std::size_t k = 0; k + 1 < at.size(); ++k) add({kOpen, body.substr(at[k] + 1, at[k + 1] - at[k] - 1), kClose});
  return pieces;
}

void append_string(std::string& out, std::string_view s) {
  const std::size_t base = out.size();
  out.push_back('"');
  // Until the first byte from 0x80 up the text is plain ASCII; at that byte
  // the whole text is checked once, and invalid UTF-8 (rare: texts built
  // inside the program) is left to the tree writer's replacement rules.
  bool checked = false;
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t run = plain_run(s.data() + i, s.size() - i, !checked);
    out.append(s.data() + i, run);
    i += run;
    if (i == s.size()) break;
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      if (!utf8::valid(s)) {
        out.resize(base);
        out += dump(OrderedJson(std::string(s)));
        return;
      }
      checked = true;
      continue;
    }
    ++i;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xf]);
    }
  }
  out.push_back('"');
}

namespace {

// The first byte from 0x80 up at or after `from`, or `n`.
std::size_t next_non_ascii(const char* data, std::size_t from, std::size_t n) {
  std::size_t i = from;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, data + i, 8);
    if ((w & kHigh) != 0) break;
  }
  while (i < n && static_cast<unsigned char>(data[i]) < 0x80) ++i;
  return i;
}

}  // namespace

bool is_ascii(std::string_view s) { return next_non_ascii(s.data(), 0, s.size()) == s.size(); }

void escape_non_ascii(std::string& text) {
  const char* data = text.data();
  const std::size_t n = text.size();
  const std::size_t first = next_non_ascii(data, 0, n);
  if (first == n) return;
  const std::string_view whole(text);
  if (!utf8::valid(whole.substr(first))) return;

  // A character of the Basic Multilingual Plane becomes one escape (6 bytes),
  // one above it a pair (12); kept wide, each is one or two UTF-16 units and
  // every ASCII byte two bytes as well.
  std::size_t bmp = 0;
  std::size_t astral = 0;
  std::size_t wide_bytes = 0;
  for (std::size_t i = first; i < n; i = next_non_ascii(data, i, n)) {
    const std::size_t at = i;
    if (utf8::next(whole, i) > 0xFFFF) {
      ++astral;
    } else {
      ++bmp;
    }
    wide_bytes += i - at;
  }
  const std::size_t ascii = n - wide_bytes;
  const std::size_t escaped = ascii + 6 * bmp + 12 * astral;
  if (escaped >= 2 * (ascii + bmp + 2 * astral)) return;

  std::string out;
  out.reserve(escaped);
  out.append(whole.substr(0, first));
  const auto escape = [&out](unsigned unit) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(unit >> shift) & 0xf]);
  };
  for (std::size_t i = first; i < n;) {
    const char32_t cp = utf8::next(whole, i);
    if (cp > 0xFFFF) {
      const char32_t v = cp - 0x10000;
      escape(0xD800 + static_cast<unsigned>(v >> 10));
      escape(0xDC00 + static_cast<unsigned>(v & 0x3FF));
    } else {
      escape(static_cast<unsigned>(cp));
    }
    const std::size_t j = next_non_ascii(data, i, n);
    out.append(whole.substr(i, j - i));
    i = j;
  }
  text = std::move(out);
}

}  // namespace vennic::json
