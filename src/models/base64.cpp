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

  // Whole groups of four characters go three bytes at a time through a
  // pointer into a pre-sized string (card chunks can be tens of megabytes);
  // the last partial group goes bit by bit.
  std::string out(body.size() / 4 * 3 + 2, '\0');
  char* o = out.data();
  const auto* in = reinterpret_cast<const unsigned char*>(body.data());
  const std::size_t whole = body.size() / 4 * 4;
  for (std::size_t i = 0; i < whole; i += 4) {
    const std::uint8_t a = table[in[i]], b = table[in[i + 1]], c = table[in[i + 2]], d = table[in[i + 3]];
    // kInvalid is the only table value with its top bit set; this also
    // refuses any "=" left inside the body.
    if (((a | b | c | d) & 0x80) != 0) return std::nullopt;
    const std::uint32_t n = (std::uint32_t{a} << 18) | (std::uint32_t{b} << 12) | (std::uint32_t{c} << 6) | d;
    *o++ = static_cast<char>(n >> 16);
    *o++ = static_cast<char>((n >> 8) & 0xFF);
    *o++ = static_cast<char>(n & 0xFF);
  }
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::size_t i = whole; i < body.size(); ++i) {
    const std::uint8_t v = table[in[i]];
    if (v == kInvalid) return std::nullopt;
    acc = (acc << 6) | v;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      *o++ = static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  // The leftover bits of the last character must be zero: otherwise two
  // different texts would decode to the same bytes.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) return std::nullopt;
  out.resize(static_cast<std::size_t>(o - out.data()));
  return out;
}

std::string encode(std::string_view bytes) {
  std::string out;
  append_encoded(out, bytes);
  return out;
}

void append_encoded(std::string& text, std::string_view bytes) {
  // Written through a pointer into a pre-sized string: push_back of
  // std::string is not inlined (the library instantiates it), which made
  // this several times slower for the thumbnails of every list.
  const std::size_t start = text.size();
  text.resize(start + (bytes.size() + 2) / 3 * 4, '=');
  char* o = text.data() + start;
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n = (static_cast<std::uint8_t>(bytes[i]) << 16) |
                            (static_cast<std::uint8_t>(bytes[i + 1]) << 8) | static_cast<std::uint8_t>(bytes[i + 2]);
    *o++ = kStandardChars[(n >> 18) & 63];
    *o++ = kStandardChars[(n >> 12) & 63];
    *o++ = kStandardChars[(n >> 6) & 63];
    *o++ = kStandardChars[n & 63];
  }
  const std::size_t left = bytes.size() - i;
  if (left > 0) {
    std::uint32_t n = static_cast<std::uint8_t>(bytes[i]) << 16;
    if (left == 2) n |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
    *o++ = kStandardChars[(n >> 18) & 63];
    *o++ = kStandardChars[(n >> 12) & 63];
    if (left == 2) *o = kStandardChars[(n >> 6) & 63];
  }
}

}  // namespace vennic::base64
