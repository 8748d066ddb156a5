#include "models/base64.h"

#include <array>
#include <cstdint>

namespace vennic::base64 {
namespace {

constexpr std::string_view kStandardChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrlSafeChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr std::uint8_t kInvalid = 0xFF;

using Table = std::array<std::uint8_t, 256>;

constexpr Table make_table(std::string_view chars) {
  Table t{};
  for (auto& v : t) v = kInvalid;
  for (std::size_t i = 0; i < chars.size(); ++i) t[static_cast<unsigned char>(chars[i])] = static_cast<std::uint8_t>(i);
  return t;
}

constexpr Table kStandardTable = make_table(kStandardChars);
constexpr Table kUrlSafeTable = make_table(kUrlSafeChars);

}  // namespace

std::optional<std::string> decode(std::string_view text, Alphabet alphabet, Padding padding) {
  const Table& table = alphabet == Alphabet::kStandard ? kStandardTable : kUrlSafeTable;

  std::string_view body = text;
  if (padding == Padding::kRequired) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t pads = 0;
    while (pads < 2 && pads < body.size() && body[body.size() - 1 - pads] == '=') ++pads;
    body = body.substr(0, body.size() - pads);
    // One data character per group is never enough for a byte, and the
    // padding must be exactly what the remainder asks for.
    const std::size_t rem = body.size() % 4;
    if ((rem == 0 && pads != 0) || rem == 1 || (rem == 2 && pads != 2) || (rem == 3 && pads != 1)) return std::nullopt;
  } else if (body.size() % 4 == 1) {
    return std::nullopt;
  }

  std::string out;
  out.reserve(body.size() / 4 * 3 + 2);
  std::uint32_t acc = 0;
  int bits = 0;
  for (const char ch : body) {
    const std::uint8_t v = table[static_cast<unsigned char>(ch)];
    if (v == kInvalid) return std::nullopt;  // also any "=" left inside the body
    acc = (acc << 6) | v;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  // The leftover bits of the last character must be zero: otherwise two
  // different texts would decode to the same bytes.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) return std::nullopt;
  return out;
}

std::string encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n = (static_cast<std::uint8_t>(bytes[i]) << 16) |
                            (static_cast<std::uint8_t>(bytes[i + 1]) << 8) | static_cast<std::uint8_t>(bytes[i + 2]);
    out.push_back(kStandardChars[(n >> 18) & 63]);
    out.push_back(kStandardChars[(n >> 12) & 63]);
    out.push_back(kStandardChars[(n >> 6) & 63]);
    out.push_back(kStandardChars[n & 63]);
  }
  const std::size_t left = bytes.size() - i;
  if (left > 0) {
    std::uint32_t n = static_cast<std::uint8_t>(bytes[i]) << 16;
    if (left == 2) n |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
    out.push_back(kStandardChars[(n >> 18) & 63]);
    out.push_back(kStandardChars[(n >> 12) & 63]);
    out.push_back(left == 2 ? kStandardChars[(n >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

}  // namespace vennic::base64
