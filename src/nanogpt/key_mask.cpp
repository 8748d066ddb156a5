#include "nanogpt/key_mask.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include <fmt/format.h>

#include "models/utf8.h"

namespace vennic::nanogpt {
namespace {

constexpr std::string_view kEllipsis = "…";
constexpr std::size_t kShownChars = 4;
// The last few distinct keys: the stored one, and the ones a key test tried.
constexpr std::size_t kRememberedKeys = 8;
constexpr std::string_view kBearer = "bearer";
constexpr std::string_view kTokenStops = "\"'`\\,;()<>[]{}";

struct Memory {
  std::mutex mutex;
  std::vector<std::string> keys;  // newest first
};

Memory& memory() {
  static Memory m;
  return m;
}

void remember(std::string_view key) {
  if (key.size() < kMinMaskedKeyBytes) return;
  Memory& m = memory();
  std::lock_guard lock(m.mutex);
  auto it = std::find(m.keys.begin(), m.keys.end(), key);
  if (it == m.keys.begin() && it != m.keys.end()) return;
  if (it != m.keys.end()) m.keys.erase(it);
  m.keys.insert(m.keys.begin(), std::string(key));
  if (m.keys.size() > kRememberedKeys) m.keys.pop_back();
}

std::vector<std::string> remembered() {
  Memory& m = memory();
  std::lock_guard lock(m.mutex);
  return m.keys;
}

bool is_blank_byte(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

bool ends_token(char c) { return is_blank_byte(c) || kTokenStops.find(c) != std::string_view::npos; }

// Whether "bearer" in any letter case starts at `i`.
bool bearer_at(std::string_view s, std::size_t i) {
  if (i + kBearer.size() > s.size()) return false;
  for (std::size_t k = 0; k < kBearer.size(); ++k) {
    char c = s[i + k];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kBearer[k]) return false;
  }
  return true;
}

void replace_all(std::string& text, std::string_view what, std::string_view with) {
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

// Longer keys first, so a key inside a longer one never splits it.
std::string mask_remembered(std::string_view text, std::vector<std::string> keys) {
  std::string out(text);
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
  for (const auto& key : keys) replace_all(out, key, masked(key));
  return out;
}

// The length of the longest end of `text` that is the start, but not the
// whole, of one of `keys`.
std::size_t key_start_at_end(std::string_view text, const std::vector<std::string>& keys) {
  std::size_t longest = 0;
  for (const auto& key : keys) {
    for (std::size_t n = std::min(text.size(), key.size() - 1); n > longest; --n) {
      if (text.substr(text.size() - n) == std::string_view(key).substr(0, n)) {
        longest = n;
        break;
      }
    }
  }
  return longest;
}

}  // namespace

net::Header authorization(std::string_view key) {
  const std::string_view trimmed = utf8::trim(key);
  remember(trimmed);
  return {"Authorization", fmt::format("Bearer {}", trimmed)};
}

std::string masked(std::string_view secret) {
  const std::size_t n = utf8::count(secret);
  if (n <= kShownChars) return std::string(kEllipsis);
  return fmt::format("{}{}", kEllipsis, utf8::skip(secret, n - kShownChars));
}

std::string mask_key(std::string_view text) {
  std::string out = mask_remembered(text, remembered());

  std::string result;
  result.reserve(out.size());
  std::size_t i = 0;
  while (i < out.size()) {
    if (!bearer_at(out, i)) {
      result += out[i++];
      continue;
    }
    std::size_t j = i + kBearer.size();
    while (j < out.size() && (out[j] == ' ' || out[j] == '\t')) ++j;
    std::size_t end = j;
    while (end < out.size() && !ends_token(out[end])) ++end;
    if (j == i + kBearer.size() || end == j) {  // no space after it, or no token
      result.append(out, i, j - i);
      i = j;
      continue;
    }
    result.append(out, i, j - i);
    result += masked(std::string_view(out).substr(j, end - j));
    i = end;
  }
  return result;
}

std::string ReplyKeyMask::push(std::string_view piece) {
  held_ += piece;
  const auto keys = remembered();
  // A key wholly inside the held text is masked first; what is left at the
  // end may still be the start of one.
  std::string text = mask_remembered(held_, keys);
  const std::size_t keep = key_start_at_end(text, keys);
  held_ = text.substr(text.size() - keep);
  text.resize(text.size() - keep);
  return text;
}

std::string ReplyKeyMask::finish() {
  std::string text = std::move(held_);
  held_.clear();
  if (text.size() >= kMinMaskedKeyBytes) return std::string(kEllipsis);
  return text;
}

}  // namespace vennic::nanogpt
