/*
 * Builds card pictures in memory, writes them to disk and looks at what an import left in the data
 * directory. A generated gradient is encoded as PNG, the card's JSON goes in as Base64 in a text
 * chunk, and `import_all` feeds such files to a vennic-invoke run. The SQL helpers then open the
 * same database file, with a new connection for each call. Most helpers abort the process on
 * failure instead of returning an error, so tests can use their results directly.
 */
#include "card_fixtures.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "models/base64.h"
#include "invoke.h"
#include "png_builder.h"

namespace vennic::testing {

// Pixels are stored row by row with the channels of a pixel side by side, so channel c of (x, y)
// is at (y * width + x) * channels + c.
image::Image gradient(std::uint32_t width, std::uint32_t height, int channels) {
  image::Image img{width, height, channels, {}};
  // Widened to size_t before multiplying, so a large picture does not wrap in 32 bits.
  img.pixels.resize(std::size_t{width} * height * static_cast<std::size_t>(channels));
  // The value rises from 0 to 255 across a row, shifted by 60 per channel and 1 per row, and wraps
  // at 256. With width 64, x = 63, c = 1, y = 0 it is 255 + 60 = 315, stored as 59. The max()
  // avoids dividing by zero when the width is 1.
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x)
      for (int c = 0; c < channels; ++c)
        img.pixels[(std::size_t{y} * width + x) * channels + c] =
            static_cast<std::uint8_t>((x * 255 / std::max(1u, width - 1) + c * 60 + y) & 0xff);
  return img;
}

png::Bytes picture_png(std::uint32_t width, std::uint32_t height, int channels) {
  auto bytes = image::encode_png(gradient(width, height, channels));
  if (!bytes) std::abort();
  return *bytes;
}

png::Bytes picture_jpeg(std::uint32_t width, std::uint32_t height) {
  auto bytes = image::encode_jpeg(gradient(width, height, 3), 90);
  if (!bytes) std::abort();
  return *bytes;
}

// The first chunk read is taken to be the IHDR and stays in front, as PNG requires; the picture's
// other chunks follow `extra` in their old order.
png::Bytes with_chunks_after_ihdr(const png::Bytes& picture, const std::vector<png::Chunk>& extra) {
  auto chunks = png::read_chunks(picture);
  if (!chunks || chunks->empty()) std::abort();
  std::vector<png::Chunk> all;
  all.push_back((*chunks)[0]);
  all.insert(all.end(), extra.begin(), extra.end());
  all.insert(all.end(), chunks->begin() + 1, chunks->end());
  return make_png(all);
}

std::string card_b64(const json::Json& card) { return base64::encode(card.dump()); }

png::Bytes card_png(const json::Json& card, std::string_view keyword, const png::Bytes& picture) {
  return with_chunks_after_ihdr(picture, {text_chunk(keyword, card_b64(card))});
}

// The flat form: the fields sit at the top level, with no "spec" and no "data" object around them.
json::Json v1_card(const std::string& name, const json::Json& tags) {
  return {{"name", name}, {"description", "flat card"}, {"first_mes", "Hello."}, {"tags", tags}};
}

json::Json v2_card(const std::string& name, const json::Json& tags) {
  return {{"spec", "chara_card_v2"},
          {"spec_version", "2.0"},
          {"data",
           {{"name", name},
            {"description", "A V2 card."},
            {"first_mes", "Hi there."},
            {"alternate_greetings", {"Second hello."}},
            {"tags", tags},
            {"extensions", {{"keep", "me"}}}}}};
}

json::Json v3_card(const std::string& name, const json::Json& tags) {
  return {{"spec", "chara_card_v3"},
          {"spec_version", "3.0"},
          {"data",
           {{"name", name},
            {"nickname", ""},
            {"description", "A V3 card."},
            {"first_mes", "Greetings."},
            {"alternate_greetings", json::Json::array()},
            {"group_only_greetings", json::Json::array()},
            {"tags", tags}}}};
}

void write_bytes(const std::string& path, const png::Bytes& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened gives empty bytes, the same as an empty file.
png::Bytes read_bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return png::Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

db::Connection open_db(const std::string& data_dir) {
  auto conn = db::open(data_dir + "/vennic.sqlite3");
  if (!conn) std::abort();
  return std::move(*conn);
}

namespace {
// The statement belongs to `conn`, so the connection must outlive it; callers declare the
// connection first, which makes the statement go first.
db::Statement prepared(db::Connection& conn, const std::string& statement, const std::vector<std::string>& params) {
  auto st = conn.prepare(statement);
  if (!st) {
    std::fprintf(stderr, "sql: %s: %s\n", statement.c_str(), st.error().c_str());
    std::abort();
  }
  // SQL parameters count from 1: params[0] is bound to the first placeholder.
  for (std::size_t i = 0; i < params.size(); ++i) st->bind(static_cast<int>(i + 1), params[i]);
  return std::move(*st);
}
}  // namespace

void sql(const std::string& data_dir, const std::string& statement, const std::vector<std::string>& params) {
  auto conn = open_db(data_dir);
  auto st = prepared(conn, statement, params);
  if (auto r = st.run(); !r) {
    std::fprintf(stderr, "sql: %s: %s\n", statement.c_str(), r.error().c_str());
    std::abort();
  }
}

std::vector<std::string> sql_column(const std::string& data_dir, const std::string& query,
                                    const std::vector<std::string>& params) {
  auto conn = open_db(data_dir);
  auto st = prepared(conn, query, params);
  std::vector<std::string> out;
  for (;;) {
    // A step has three outcomes: an error aborts, false means no more rows, true means a row is
    // ready to read.
    auto row = st.step();
    if (!row) std::abort();
    if (!*row) break;
    // Null is tested first, then integers are turned into decimal text: rows holding null, 7 and
    // 'a' give "NULL", "7" and "a".
    out.push_back(st.is_null(0) ? "NULL" : st.is_integer(0) ? std::to_string(st.integer(0)) : st.text(0));
  }
  return out;
}

std::vector<std::string> avatar_files(const std::string& data_dir) {
  std::vector<std::string> out;
  std::error_code ec;
  // With the error code, a missing folder gives an empty list instead of an exception. Directory
  // order is unspecified, hence the sort.
  for (const auto& e : std::filesystem::directory_iterator(data_dir + "/avatars", ec))
    out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> import_all(const TempDir& data, const TempDir& files, const std::vector<json::Json>& cards) {
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < cards.size(); ++i) {
    paths.push_back(files.path() + "/c" + std::to_string(i) + ".png");
    write_bytes(paths.back(), card_png(cards[i]));
  }
  // One call carries all the paths, so the answer's "ok" list holds one entry per imported card;
  // at(0) throws if there was no answer at all.
  auto a = answers(run_invoke(data.path(), {call("import_cards", {{"paths", paths}})}, {"--memory-secrets"}));
  std::vector<std::string> ids;
  for (const auto& o : a.at(0)["ok"]) ids.push_back(o["character"]["id"]);
  return ids;
}

}  // namespace vennic::testing
