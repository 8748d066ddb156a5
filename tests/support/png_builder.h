// Builders of small PNG files for tests: a valid 1x1 image with extra chunks
// placed where a test needs them, raw text-chunk payloads, and zlib streams.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "png/png.h"

namespace vennic::testing {

png::ChunkType type_of(std::string_view four);

// Signature + chunks written with fresh CRCs.
png::Bytes make_png(const std::vector<png::Chunk>& chunks);

// IHDR of a 1x1 RGB image, its IDAT and IEND.
png::Chunk ihdr_chunk();
png::Chunk idat_chunk();
png::Chunk iend_chunk();

png::Bytes bytes_of(std::string_view s);
std::string zlib_compress(std::string_view text, int level = 9);

png::Chunk text_chunk(std::string_view keyword, std::string_view text);
png::Chunk ztxt_chunk(std::string_view keyword, std::string_view text);
png::Chunk itxt_chunk(std::string_view keyword, std::string_view text, bool compressed);

// The card text chunks of a file as (keyword, JSON or null when the text
// does not decode), in file order, read with the module's own readers.
std::vector<std::pair<std::string, json::Json>> card_chunks(png::ByteView file);

}  // namespace vennic::testing
