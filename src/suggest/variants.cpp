#include "suggest/variants.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <utility>

#include <re2/re2.h>

#include "models/json.h"
#include "models/utf8.h"

namespace vennic::suggest {
namespace {

// Unicode White_Space as one RE2 class. RE2's own \s is ASCII only and
// would miss the no-break and ideographic spaces models like to emit.
#define VENNIC_WS \
  R"([\x{09}-\x{0D}\x{20}\x{85}\x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000}])"

// <n> text </m>; the closing number need not match the opening one. Any
// decimal digit is matched so that a tag in other scripts' digits is
// consumed (and then skipped as an unreadable number) rather than being
// split into pieces.
constexpr const char* kTagPattern = R"((?s)<(\p{Nd}+)>)" VENNIC_WS R"(*(.*?))" VENNIC_WS R"(*</\p{Nd}+>)";

// "1. text", "2) text", "- text", "* text".
constexpr const char* kBulletPattern = R"(^)" VENNIC_WS R"(*(?:\p{Nd}+[\.\)]|[-*]))" VENNIC_WS R"(+(.*)$)";

constexpr const char* kLabelPattern =
    R"((?i)^)" VENNIC_WS R"(*(?:user|player|пользователь|игрок))" VENNIC_WS R"(*:)" VENNIC_WS R"(*)";

#undef VENNIC_WS

// Compiled once; RE2 objects are safe to share between threads.

const RE2& tag_re() {
  static const RE2 re(kTagPattern);
  return re;
}
const RE2& bullet_re() {
  static const RE2 re(kBulletPattern);
  return re;
}
const RE2& label_re() {
  static const RE2 re(kLabelPattern);
  return re;
}

constexpr std::string_view kThirdPersonWords[] = {"пользователь", "игрок", "user", "player"};

std::string_view view(const re2::StringPiece& p) { return {p.data(), p.size()}; }

// Every leading and trailing copy of `mark` removed.
std::string_view strip_mark(std::string_view s, std::string_view mark) {
  while (s.starts_with(mark)) s.remove_prefix(mark.size());
  while (s.ends_with(mark)) s.remove_suffix(mark.size());
  return s;
}

// A tag number: ASCII decimal digits that fit; anything else is no number.
bool read_number(std::string_view digits, std::uint64_t& out) {
  const char* end = digits.data() + digits.size();
  auto [ptr, ec] = std::from_chars(digits.data(), end, out);
  return ec == std::errc() && ptr == end;
}

std::vector<std::string> from_tags(std::string_view answer) {
  std::vector<std::pair<std::uint64_t, std::string>> found;
  re2::StringPiece rest(answer.data(), answer.size());
  re2::StringPiece number;
  re2::StringPiece body;
  // Every match consumes at least "<0></0>", so the loop always advances.
  while (RE2::FindAndConsume(&rest, tag_re(), &number, &body)) {
    std::uint64_t n = 0;
    if (!read_number(view(number), n)) continue;
    std::string text = clean_variant(view(body));
    if (text.empty()) continue;
    found.emplace_back(n, std::move(text));
  }
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> out;
  out.reserve(found.size());
  for (auto& [n, text] : found) out.push_back(std::move(text));
  return out;
}

std::vector<std::string> from_json_array(std::string_view answer) {
  std::string_view s = utf8::trim(answer);
  if (s.starts_with("```")) {
    s.remove_prefix(3);
    if (s.starts_with("json")) s.remove_prefix(4);
    while (s.ends_with("```")) s.remove_suffix(3);
    s = utf8::trim(s);
  }
  auto parsed = json::parse_strict(s);
  if (!parsed || !parsed->is_array()) return {};
  std::vector<std::string> out;
  for (const auto& element : *parsed) {
    if (!element.is_string()) continue;
    std::string text = clean_variant(element.get_ref<const std::string&>());
    if (!text.empty()) out.push_back(std::move(text));
  }
  return out;
}

std::vector<std::string> from_bullets(std::string_view answer) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= answer.size()) {
    std::size_t end = answer.find('\n', start);
    const bool last = end == std::string_view::npos;
    if (last) end = answer.size();
    std::string_view line = answer.substr(start, end - start);
    if (!last && line.ends_with('\r')) line.remove_suffix(1);
    re2::StringPiece rest_of_line;
    if (RE2::PartialMatch(re2::StringPiece(line.data(), line.size()), bullet_re(), &rest_of_line)) {
      std::string text = clean_variant(view(rest_of_line));
      if (!text.empty()) out.push_back(std::move(text));
    }
    if (last) break;
    start = end + 1;
  }
  return out;
}

}  // namespace

std::string clean_variant(std::string_view text) {
  std::string s(utf8::trim(text));
  RE2::Replace(&s, label_re(), "");
  std::string_view v = utf8::trim(s);
  v = strip_mark(v, "\"");
  v = strip_mark(v, "«");
  v = strip_mark(v, "»");
  return std::string(utf8::trim(v));
}

std::vector<std::string> parse_variants(std::string_view answer) {
  std::vector<std::string> raw = from_tags(answer);
  if (raw.empty()) raw = from_json_array(answer);
  if (raw.empty()) raw = from_bullets(answer);

  std::vector<std::string> out;
  std::vector<std::string> seen;  // lower-case forms of the kept variants
  for (auto& text : raw) {
    if (out.size() == kMaxVariants) break;
    std::string low = utf8::lower(text);
    if (std::find(seen.begin(), seen.end(), low) != seen.end()) continue;
    seen.push_back(std::move(low));
    out.push_back(std::move(text));
  }
  return out;
}

bool player_written_in_third_person(const std::vector<std::string>& variants, std::string_view player_name) {
  const std::string name = utf8::lower(utf8::trim(player_name));
  for (const auto& v : variants) {
    const std::string low = utf8::lower(utf8::trim(v));
    for (auto word : kThirdPersonWords)
      if (low.starts_with(word)) return true;
    if (!name.empty() && low.starts_with(name)) return true;
  }
  return false;
}

}  // namespace vennic::suggest
