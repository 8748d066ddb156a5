// PNG chunk codec for character cards.
//
// A card travels as a text chunk: keyword "ccv3" (V3 card) or "chara" (V2 or
// V1 card), text = Base64 of the card JSON. This module splits a PNG file
// into chunks, extracts the text of tEXt, zTXt and iTXt chunks, turns a
// Base64 text into JSON with the tolerance other tools' files need, and
// rewrites a PNG so that it carries exactly one fresh pair of card chunks.
// Which card chunk wins when a file holds several is the importer's choice.
//
// Accepted input: any bytes. Files are hostile: every reader is total, never
// reads past its buffer, and never allocates more than the input size plus a
// fixed cap (inflated text stops at an InflateBudget). CRCs are
// ignored on reading and recomputed on writing.
//
// Thread-safety: pure functions over byte buffers; no I/O, no state.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "models/json.h"

namespace vennic::png {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;
using ChunkType = std::array<char, 4>;

inline constexpr ChunkType kTypeIhdr{'I', 'H', 'D', 'R'};
inline constexpr ChunkType kTypeIend{'I', 'E', 'N', 'D'};
inline constexpr ChunkType kTypeText{'t', 'E', 'X', 't'};
inline constexpr ChunkType kTypeZtxt{'z', 'T', 'X', 't'};
inline constexpr ChunkType kTypeItxt{'i', 'T', 'X', 't'};

inline constexpr std::string_view kKeywordV3 = "ccv3";
inline constexpr std::string_view kKeywordV2 = "chara";

// What one file's compressed text chunks may inflate to, in all (a few
// kilobytes of zlib can otherwise claim gigabytes, and a file can hold many
// such chunks). A chunk whose text would pass what is left yields nothing.
inline constexpr std::size_t kMaxInflatedBytes = 64u * 1024 * 1024;

// The inflate allowance of one file: every inflated byte is charged,
// whether or not its chunk decodes, so a reader that shares one budget over
// a file's chunks does a bounded amount of work per file. Once spent,
// compressed chunks yield nothing.
struct InflateBudget {
  std::size_t remaining = kMaxInflatedBytes;
};

inline constexpr std::string_view kNotPng = "Это не PNG-файл";
inline constexpr std::string_view kChunkOutOfBounds = "Повреждённый PNG: чанк выходит за границы файла";
inline constexpr std::string_view kNoIhdr = "В PNG отсутствует IHDR";
inline constexpr std::string_view kSerializeFailed = "Не удалось сериализовать карточку: ";

// One chunk as read: its type bytes as they stand (compared byte for byte,
// letter case matters) and an owned copy of its data. Length and CRC are
// not kept.
struct Chunk {
  ChunkType type{};
  Bytes data;
};

// The chunks in file order, up to and including "IEND". A signature with
// less than one whole minimal chunk after it is an empty list; a chunk whose
// data and CRC run past the end is an error; a tail of fewer than 12 bytes
// and anything after "IEND" are ignored.
[[nodiscard]] std::expected<std::vector<Chunk>, std::string> read_chunks(ByteView file);

struct NulSplit {
  std::string keyword;  // the bytes before the first NUL, invalid UTF-8 replaced by U+FFFD
  ByteView rest;        // every byte after that NUL; a view into the argument
};

// Nothing when the bytes hold no NUL.
[[nodiscard]] std::optional<NulSplit> split_nul(ByteView bytes);

// The text of a tEXt, zTXt or iTXt chunk (without its keyword), or nothing
// for other types and for text that cannot be decoded. Uncompressed text
// has invalid UTF-8 replaced; inflated text must be valid UTF-8 and is
// charged to `budget` (the one-argument form gives the chunk a budget of
// its own).
[[nodiscard]] std::optional<std::string> chunk_text(const Chunk& chunk, InflateBudget& budget);
[[nodiscard]] std::optional<std::string> chunk_text(const Chunk& chunk);

// The inflated zlib stream as UTF-8 text; nothing for a broken stream, one
// that ends early, one that inflates past what is left of the budget
// (kMaxInflatedBytes in the one-argument form), or invalid UTF-8.
[[nodiscard]] std::optional<std::string> zlib_to_string(ByteView bytes, InflateBudget& budget);
[[nodiscard]] std::optional<std::string> zlib_to_string(ByteView bytes);

// A card chunk's text as JSON: white space anywhere is dropped, then the
// first Base64 form that accepts the text (standard padded, standard
// unpadded, URL-safe padded, URL-safe unpadded) is decoded and parsed with
// the strict reader, except that a repeated key keeps its last value; text
// encoded twice is unwrapped once more (standard padded only). Any JSON
// value is accepted, not only objects.
[[nodiscard]] std::optional<json::Json> b64_json(std::string_view text);

// Appends one chunk with its big-endian length and the CRC-32 of type + data.
// Data longer than the 32-bit length field is a caller error (asserted).
void write_chunk(Bytes& out, const ChunkType& type, ByteView data);

// Appends one tEXt card chunk: keyword, NUL, standard padded Base64 of the
// compact JSON text. On error nothing is appended.
[[nodiscard]] std::expected<void, std::string> write_text_chunk(Bytes& out, std::string_view keyword,
                                                                const json::Json& card);

// A copy of the PNG without any earlier "ccv3"/"chara" text chunk, with the
// V3 card ("ccv3") and then the V2 card ("chara") as tEXt chunks directly
// after the first "IHDR". Every other chunk is kept in order with a fresh
// CRC; the output ends with "IEND" when the input had one. No partial output
// on error.
[[nodiscard]] std::expected<Bytes, std::string> embed_cards(ByteView png, const json::Json& v3_card,
                                                            const json::Json& v2_card);

}  // namespace vennic::png
