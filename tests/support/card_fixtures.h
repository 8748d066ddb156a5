// Fixtures for the character library tests: real pictures, card PNG files
// built from them, and direct access to the test's database file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/db.h"
#include "image/image.h"
#include "models/json.h"
#include "png/png.h"

namespace vennic::testing {

// A width x height gradient picture with 1..4 channels.
image::Image gradient(std::uint32_t width, std::uint32_t height, int channels = 3);
png::Bytes picture_png(std::uint32_t width, std::uint32_t height, int channels = 3);
png::Bytes picture_jpeg(std::uint32_t width, std::uint32_t height);

// `picture` (a PNG) with extra chunks placed right after its IHDR.
png::Bytes with_chunks_after_ihdr(const png::Bytes& picture, const std::vector<png::Chunk>& extra);

// The standard padded Base64 of the compact card JSON.
std::string card_b64(const json::Json& card);

// A PNG of the picture carrying `card` in one tEXt chunk under `keyword`.
png::Bytes card_png(const json::Json& card, std::string_view keyword = "chara",
                    const png::Bytes& picture = picture_png(64, 96));

// Cards of the three versions with the given name and tags.
json::Json v1_card(const std::string& name, const json::Json& tags = json::Json::array());
json::Json v2_card(const std::string& name, const json::Json& tags = json::Json::array());
json::Json v3_card(const std::string& name, const json::Json& tags = json::Json::array());

void write_bytes(const std::string& path, const png::Bytes& bytes);
png::Bytes read_bytes(const std::string& path);

// The database of a data directory (created by an earlier vennic-invoke run).
db::Connection open_db(const std::string& data_dir);
// Runs one statement with text parameters; aborts the test on failure.
void sql(const std::string& data_dir, const std::string& statement, const std::vector<std::string>& params = {});
// The first column of every row as text ("NULL" for null).
std::vector<std::string> sql_column(const std::string& data_dir, const std::string& query,
                                    const std::vector<std::string>& params = {});

// The file names in the data directory's avatars folder, sorted.
std::vector<std::string> avatar_files(const std::string& data_dir);

class TempDir;

// Writes each card as a PNG into `files`, imports them all in one
// `import_cards` call through vennic-invoke over `data`, and answers the new
// characters' ids in order.
std::vector<std::string> import_all(const TempDir& data, const TempDir& files, const std::vector<json::Json>& cards);

}  // namespace vennic::testing
