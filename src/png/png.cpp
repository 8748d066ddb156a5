#include "png/png.h"

#include <algorithm>
#include <cassert>
#include <limits>

#include <zlib.h>

#include "models/base64.h"
#include "models/try.h"
#include "models/utf8.h"

namespace vennic::png {
namespace {

constexpr std::array<std::uint8_t, 8> kSignature{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::size_t kChunkOverhead = 12;  // length + type + CRC
constexpr std::size_t kInflateBuffer = 32 * 1024;
constexpr std::size_t kEmbedReserve = 98'304;  // room for the two card chunks

std::uint32_t read_be32(ByteView b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
         std::uint32_t{b[at + 3]};
}

void append_be32(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

std::string_view as_chars(ByteView b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

bool is_text_type(const ChunkType& t) { return t == kTypeText || t == kTypeZtxt || t == kTypeItxt; }

bool is_card_chunk(const Chunk& c) {
  if (!is_text_type(c.type)) return false;
  const auto split = split_nul(c.data);
  return split && (split->keyword == kKeywordV3 || split->keyword == kKeywordV2);
}

// Text with every Unicode White_Space character removed (Base64 broken into
// lines or padded with spaces by other tools).
// Runs between white space are copied whole, and ASCII bytes are looked
// up in a table: a card chunk's text can be tens of megabytes.
std::string strip_space(std::string_view s) {
  static const auto kAsciiSpace = [] {
    std::array<bool, 128> table{};
    for (char32_t c = 0; c < 128; ++c) table[c] = utf8::is_space(c);
    return table;
  }();
  std::string out;
  out.reserve(s.size());
  std::size_t kept = 0;  // start of the run not yet copied
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      if (kAsciiSpace[b]) {
        out.append(s.substr(kept, i - kept));
        kept = i + 1;
      }
      ++i;
      continue;
    }
    const std::size_t start = i;
    if (utf8::is_space(utf8::next(s, i))) {
      out.append(s.substr(kept, start - kept));
      kept = i;
    }
  }
  out.append(s.substr(kept));
  return out;
}

std::optional<std::string> decode_any_variant(std::string_view text) {
  using base64::Alphabet;
  using base64::Padding;
  for (const auto& [alphabet, padding] :
       {std::pair{Alphabet::kStandard, Padding::kRequired}, std::pair{Alphabet::kStandard, Padding::kNone},
        std::pair{Alphabet::kUrlSafe, Padding::kRequired}, std::pair{Alphabet::kUrlSafe, Padding::kNone}}) {
    if (auto bytes = base64::decode(text, alphabet, padding)) return bytes;
  }
  return std::nullopt;
}

// One JSON value, surrounding JSON white space allowed and nothing else.
// The library reader silently skips a leading UTF-8 byte-order mark, which
// is not JSON; such text is refused here. A key repeated in one object keeps
// its last value, as in the tools that wrote such cards.
std::optional<json::Json> parse_card_json(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  if (auto value = json::parse_last_key_wins(text)) return std::move(*value);
  return std::nullopt;
}

}  // namespace

std::expected<std::vector<Chunk>, std::string> read_chunks(ByteView file) {
  const std::size_t n = file.size();
  if (n < kSignature.size() || !std::equal(kSignature.begin(), kSignature.end(), file.begin()))
    return std::unexpected(std::string(kNotPng));

  std::vector<Chunk> chunks;
  if (n < kSignature.size() + kChunkOverhead) return chunks;

  std::size_t p = kSignature.size();
  while (true) {
    // Invariant: p + 12 <= n, so the length and type can be read.
    const std::size_t len = read_be32(file, p);
    if (len > n - p - kChunkOverhead) return std::unexpected(std::string(kChunkOutOfBounds));
    Chunk c;
    std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(p + 4), 4, reinterpret_cast<std::uint8_t*>(c.type.data()));
    const auto data = file.subspan(p + 8, len);
    c.data.assign(data.begin(), data.end());
    const bool end = c.type == kTypeIend;
    chunks.push_back(std::move(c));
    if (end) break;
    p += kChunkOverhead + len;
    if (n - p < kChunkOverhead) break;  // a stray tail shorter than a chunk
  }
  return chunks;
}

std::optional<NulSplit> split_nul(ByteView bytes) {
  const auto nul = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
  if (nul == bytes.end()) return std::nullopt;
  const auto at = static_cast<std::size_t>(nul - bytes.begin());
  return NulSplit{utf8::lossy(as_chars(bytes.first(at))), bytes.subspan(at + 1)};
}

std::optional<std::string> chunk_text(const Chunk& chunk) {
  InflateBudget own;
  return chunk_text(chunk, own);
}

std::optional<std::string> chunk_text(const Chunk& chunk, InflateBudget& budget) {
  if (chunk.type == kTypeText) {
    const auto split = split_nul(chunk.data);
    if (!split) return std::nullopt;
    return utf8::lossy(as_chars(split->rest));
  }
  if (chunk.type == kTypeZtxt) {
    const auto split = split_nul(chunk.data);
    if (!split || split->rest.empty()) return std::nullopt;
    return zlib_to_string(split->rest.subspan(1), budget);  // the method byte is not looked at
  }
  if (chunk.type == kTypeItxt) {
    const auto split = split_nul(chunk.data);
    if (!split || split->rest.size() < 2) return std::nullopt;
    const std::uint8_t compressed = split->rest[0];
    const auto language = split_nul(split->rest.subspan(2));
    if (!language) return std::nullopt;
    const auto translated = split_nul(language->rest);
    if (!translated) return std::nullopt;
    if (compressed == 1) return zlib_to_string(translated->rest, budget);
    return utf8::lossy(as_chars(translated->rest));
  }
  return std::nullopt;
}

std::optional<std::string> zlib_to_string(ByteView bytes) {
  InflateBudget own;
  return zlib_to_string(bytes, own);
}

std::optional<std::string> zlib_to_string(ByteView bytes, InflateBudget& budget) {
  if (budget.remaining == 0) return std::nullopt;
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return std::nullopt;
  std::size_t fed = 0;
  std::string out;
  std::array<std::uint8_t, kInflateBuffer> buffer;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    if (zs.avail_in == 0 && fed < bytes.size()) {
      // zlib counts input in uInt; feed larger buffers in pieces.
      const std::size_t piece = std::min<std::size_t>(bytes.size() - fed, std::numeric_limits<uInt>::max());
      zs.next_in = const_cast<Bytef*>(bytes.data() + fed);
      zs.avail_in = static_cast<uInt>(piece);
      fed += piece;
    }
    zs.next_out = buffer.data();
    zs.avail_out = static_cast<uInt>(buffer.size());
    rc = inflate(&zs, Z_NO_FLUSH);
    const std::size_t produced = buffer.size() - zs.avail_out;
    if (produced > budget.remaining - out.size()) {
      budget.remaining = 0;
      inflateEnd(&zs);
      return std::nullopt;
    }
    out.append(reinterpret_cast<const char*>(buffer.data()), produced);
    // Z_BUF_ERROR here means the input ended before the stream did.
    if (rc != Z_OK && rc != Z_STREAM_END) {
      budget.remaining -= out.size();
      inflateEnd(&zs);
      return std::nullopt;
    }
  }
  inflateEnd(&zs);
  budget.remaining -= out.size();
  if (!utf8::valid(out)) return std::nullopt;
  return out;
}

std::optional<json::Json> b64_json(std::string_view text) {
  auto decoded = decode_any_variant(strip_space(text));
  if (!decoded) return std::nullopt;
  const std::string once = utf8::valid(*decoded) ? std::move(*decoded) : utf8::lossy(*decoded);
  if (auto value = parse_card_json(once)) return value;

  // Some tools encode the card twice; unwrap one more layer, strictly.
  const auto twice = base64::decode(utf8::trim(once), base64::Alphabet::kStandard, base64::Padding::kRequired);
  if (!twice) return std::nullopt;
  return parse_card_json(*twice);
}

void write_chunk(Bytes& out, const ChunkType& type, ByteView data) {
  assert(data.size() <= std::numeric_limits<std::uint32_t>::max());
  append_be32(out, static_cast<std::uint32_t>(data.size()));
  const auto* type_bytes = reinterpret_cast<const std::uint8_t*>(type.data());
  out.insert(out.end(), type_bytes, type_bytes + type.size());
  out.insert(out.end(), data.begin(), data.end());
  uLong crc = crc32(0L, type_bytes, static_cast<uInt>(type.size()));
  // crc32_z takes a size_t length, so data of any size is covered in one
  // call. A null buffer asks zlib for the initial value instead of a
  // continuation, so empty data (IEND) must not reach it.
  if (!data.empty()) crc = crc32_z(crc, data.data(), data.size());
  append_be32(out, static_cast<std::uint32_t>(crc));
}

std::expected<void, std::string> write_text_chunk(Bytes& out, std::string_view keyword, const json::Json& card) {
  std::string compact;
  try {
    compact = card.dump();
  } catch (const json::Json::exception& e) {
    // nlohmann prefixes "[json.exception.type_error.316] "; the reason follows.
    std::string_view why = e.what();
    if (const auto at = why.find("] "); at != std::string_view::npos) why.remove_prefix(at + 2);
    return std::unexpected(std::string(kSerializeFailed) + std::string(why));
  }
  const std::string encoded = base64::encode(compact);
  Bytes data;
  data.reserve(keyword.size() + 1 + encoded.size());
  data.insert(data.end(), keyword.begin(), keyword.end());
  data.push_back(0);
  data.insert(data.end(), encoded.begin(), encoded.end());
  if (data.size() > std::numeric_limits<std::uint32_t>::max())
    return std::unexpected(std::string(kSerializeFailed) + "card too large for one PNG chunk");
  write_chunk(out, kTypeText, data);
  return {};
}

std::expected<Bytes, std::string> embed_cards(ByteView png, const json::Json& v3_card, const json::Json& v2_card) {
  VTRY(chunks, read_chunks(png));

  Bytes out;
  out.reserve(png.size() + kEmbedReserve);
  out.insert(out.end(), kSignature.begin(), kSignature.end());
  bool header_seen = false;
  for (const Chunk& c : chunks) {
    if (is_card_chunk(c)) continue;
    write_chunk(out, c.type, c.data);
    if (c.type == kTypeIhdr && !header_seen) {
      header_seen = true;
      VTRY_VOID(write_text_chunk(out, kKeywordV3, v3_card));
      VTRY_VOID(write_text_chunk(out, kKeywordV2, v2_card));
    }
  }
  if (!header_seen) return std::unexpected(std::string(kNoIhdr));
  return out;
}

}  // namespace vennic::png
