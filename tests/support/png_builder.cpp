/*
 * Assembles PNG chunks in memory and joins them into a file behind the signature. The chunk
 * builders return bare payloads, and make_png writes them in exactly the order given, without
 * checking it, so a test can also build misplaced or missing chunks. Compressed payloads all come
 * from one zlib helper. The last function goes the other way and lists the card chunks of a
 * finished file.
 */
#include "png_builder.h"

#include <stdexcept>

#include <zlib.h>

namespace vennic::testing {

png::ChunkType type_of(std::string_view four) {
  if (four.size() != 4) throw std::invalid_argument("chunk type needs 4 bytes");
  return {four[0], four[1], four[2], four[3]};
}

png::Bytes bytes_of(std::string_view s) { return png::Bytes(s.begin(), s.end()); }

png::Bytes make_png(const std::vector<png::Chunk>& chunks) {
  png::Bytes out{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  for (const auto& c : chunks) png::write_chunk(out, c.type, c.data);
  return out;
}

png::Chunk ihdr_chunk() {
  // 1x1, 8-bit RGB, no interlace.
  return {png::kTypeIhdr, {0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0}};
}

png::Chunk idat_chunk() {
  // The explicit length is needed because the literal starts with a zero byte and would otherwise
  // give an empty string. Four bytes match the header: one filter byte plus three for a single RGB
  // pixel.
  const std::string row("\x00\xff\x80\x00", 4);  // filter byte + one RGB pixel
  return {type_of("IDAT"), bytes_of(zlib_compress(row))};
}

png::Chunk iend_chunk() { return {png::kTypeIend, {}}; }

std::string zlib_compress(std::string_view text, int level) {
  // compressBound gives the worst case. compress2 then overwrites `size` with the length really
  // used, and the final resize trims to it.
  uLongf size = compressBound(static_cast<uLong>(text.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
                static_cast<uLong>(text.size()), level) != Z_OK)
    throw std::runtime_error("compress2 failed");
  out.resize(size);
  return out;
}

png::Chunk text_chunk(std::string_view keyword, std::string_view text) {
  std::string data(keyword);
  data.push_back('\0');
  data.append(text);
  return {png::kTypeText, bytes_of(data)};
}

png::Chunk ztxt_chunk(std::string_view keyword, std::string_view text) {
  std::string data(keyword);
  // The first zero byte ends the keyword, the second is the method.
  data.push_back('\0');
  data.push_back('\0');  // compression method 0
  data.append(zlib_compress(text));
  return {png::kTypeZtxt, bytes_of(data)};
}

png::Chunk itxt_chunk(std::string_view keyword, std::string_view text, bool compressed) {
  std::string data(keyword);
  data.push_back('\0');
  // The flag comes before the method byte, which stays 0 either way. Keyword "k" with plain text
  // "hi" gives k 0 0 0 e n 0 0 h i, ten bytes.
  data.push_back(compressed ? '\1' : '\0');
  data.push_back('\0');
  data.append("en");
  data.push_back('\0');
  data.push_back('\0');  // no translated keyword
  data.append(compressed ? zlib_compress(text) : std::string(text));
  return {png::kTypeItxt, bytes_of(data)};
}

std::vector<std::pair<std::string, json::Json>> card_chunks(png::ByteView file) {
  std::vector<std::pair<std::string, json::Json>> out;
  auto chunks = png::read_chunks(file);
  // An unreadable file gives the same empty list as one without cards.
  if (!chunks) return out;
  for (const auto& c : *chunks) {
    if (c.type != png::kTypeText && c.type != png::kTypeZtxt && c.type != png::kTypeItxt) continue;
    auto split = png::split_nul(c.data);
    if (!split || (split->keyword != png::kKeywordV3 && split->keyword != png::kKeywordV2)) continue;
    json::Json value;  // null: the chunk did not decode
    if (auto text = png::chunk_text(c))
      if (auto j = png::b64_json(*text)) value = std::move(*j);
    // Added even when decoding failed, and duplicates are kept, so the list length counts the card
    // chunks present.
    out.emplace_back(split->keyword, std::move(value));
  }
  return out;
}

}  // namespace vennic::testing
