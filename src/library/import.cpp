// Card import: one file, a list of files, the demo card, thumbnails.
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <cstdlib>
#include <filesystem>

#include <openssl/evp.h>

#include "card/card.h"
#include "library/library.h"
#include "models/time.h"
#include "platform/files.h"
#include "library/library_internal.h"
#include "image/image.h"
#include "models/utf8.h"
#include "png/png.h"

namespace vennic::library {
namespace {

#include "library/demo_card_png.inc"

constexpr std::string_view kNoCard = "В PNG не найдена карточка персонажа (";
constexpr std::string_view kNoCardFoundChunks = "найдены чанки: ";
constexpr std::string_view kNoCardNoTextChunks = "текстовых чанков нет";
constexpr std::string_view kSavePngFailed = "Не удалось сохранить PNG: ";
constexpr std::string_view kPrepareDemoFailed = "Не удалось подготовить демо: ";
constexpr std::string_view kDemoFileName = "demo-card.png";

constexpr std::string_view kInsertCharacter =
    "INSERT INTO characters (id, name, png_path, avatar_path, spec_version, raw_json, tags, nsfw, hash, created_at)\n"
    "         VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)";

// The card of a file: the last decodable "ccv3" chunk, else the last
// decodable "chara" chunk. A later chunk of the same keyword that does not
// decode wipes an earlier good one; a chunk without text leaves it. All
// compressed card chunks of the file share one inflate budget, so a small
// file of many compressed chunks costs at most one budget's work.
std::expected<json::Json, std::string> find_card(const std::vector<png::Chunk>& chunks) {
  std::vector<std::string> keywords;  // first appearances, in file order
  std::unordered_set<std::string> seen;
  png::InflateBudget budget;
  std::optional<json::Json> v3;
  std::optional<json::Json> v2;
  for (const auto& chunk : chunks) {
    if (chunk.type != png::kTypeText && chunk.type != png::kTypeZtxt && chunk.type != png::kTypeItxt) continue;
    auto split = png::split_nul(chunk.data);
    if (!split) continue;
    if (seen.insert(split->keyword).second) keywords.push_back(split->keyword);
    const bool is_v3 = split->keyword == png::kKeywordV3;
    if (!is_v3 && split->keyword != png::kKeywordV2) continue;
    auto text = png::chunk_text(chunk, budget);
    if (!text) continue;
    (is_v3 ? v3 : v2) = png::b64_json(*text);
  }
  if (v3) return std::move(*v3);
  if (v2) return std::move(*v2);
  std::string detail;
  if (keywords.empty()) {
    detail = kNoCardNoTextChunks;
  } else {
    detail = kNoCardFoundChunks;
    for (std::size_t i = 0; i < keywords.size(); ++i) {
      if (i > 0) detail += ", ";
      detail += keywords[i];
    }
  }
  return std::unexpected(std::string(kNoCard) + detail + ")");
}

std::string spec_version_of(const json::Json& card) {
  if (card.is_object()) {
    auto spec = card.find("spec");
    if (spec != card.end() && spec->is_string()) {
      const auto& s = spec->get_ref<const std::string&>();
      if (s.find("v3") != std::string::npos) return "V3";
      if (s.find("v2") != std::string::npos) return "V2";
    }
    auto data = card.find("data");
    if (data != card.end() && data->is_object()) return "V2";
  }
  return "V1";
}

bool tags_mark_adult(const std::vector<std::string>& tags) {
  return std::any_of(tags.begin(), tags.end(), [](const std::string& tag) {
    const std::string t = utf8::lower(utf8::trim(tag));
    return t.find("nsfw") != std::string::npos || t.find("nsfl") != std::string::npos;
  });
}

std::optional<std::vector<std::uint8_t>> thumb_bytes(ByteSpan bytes) {
  auto picture = image::decode(bytes);
  if (!picture) return std::nullopt;
  return detail::thumb_jpeg(std::move(*picture));
}

}  // namespace

std::optional<std::vector<std::uint8_t>> detail::thumb_jpeg(image::Image picture) {
  // Transparent pixels show white, not whatever colour they hide (often
  // black or a dark green in community cards); composited before scaling so
  // that edges blend against white too.
  const image::Image flat = image::over_white(std::move(picture));
  const auto size = image::fit_within({flat.width, flat.height}, {kThumbWidth, kThumbHeight});
  auto jpeg = image::encode_jpeg(image::resample(flat, size), kThumbQuality);
  if (!jpeg) return std::nullopt;
  return std::move(*jpeg);
}

ByteSpan demo_card_png() { return {kDemoCardPng, sizeof kDemoCardPng}; }

std::string sha256_hex(ByteSpan bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_sha256(), nullptr) != 1) std::abort();
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(len * 2);
  for (unsigned int i = 0; i < len; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 0xf]);
  }
  return out;
}

bool make_thumb(ByteSpan bytes, const std::string& dest) {
  auto jpeg = thumb_bytes(bytes);
  return jpeg && platform::write_file_replacing(dest, *jpeg).has_value();
}

std::string import_file_name(std::string_view path) {
  // The last component that names something: empty and "." segments are
  // skipped, and a final ".." names nothing.
  std::string_view last;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    const std::size_t slash = std::min(path.find('/', pos), path.size());
    const std::string_view seg = path.substr(pos, slash - pos);
    if (!seg.empty() && seg != ".") last = seg;
    pos = slash + 1;
  }
  if (last.empty() || last == "..") return std::string(path);
  return std::string(last);
}

namespace {

// Everything about one file that needs no database: read, checked, decoded
// and thumbnailed. Independent of every other file, so a batch prepares
// its files on several threads.
struct Prepared {
  std::string spec_version;
  std::string name;
  std::string tags;  // compact JSON array
  bool nsfw = false;
  std::string hash;
  std::string raw_json;   // the card, compact
  std::string thumb_url;  // the thumbnail's data URL; empty without a thumbnail
  // The two files are written here too, under a new id, off the storing
  // thread: the store keeps them for a new character and removes them for
  // a duplicate or a failed insert, so what stays is what a one-by-one
  // import leaves.
  std::string id;
  std::string png_path;
  std::optional<std::string> png_error;    // the card file could not be written (then nothing was)
  std::optional<std::string> avatar_path;  // the thumbnail written, or none
};

std::expected<Prepared, std::string> prepare(const state::AppState& st, const std::string& path) {
  auto file = platform::read_file(path);
  if (!file) return std::unexpected(std::string(kReadFileFailed) + file.error());
  auto chunks = png::read_chunks(*file);
  if (!chunks) return std::unexpected(chunks.error());
  auto card = find_card(*chunks);
  if (!card) return std::unexpected(card.error());
  chunks->clear();

  Prepared p;
  p.spec_version = spec_version_of(*card);
  const card::CardView view = card::view_from_raw(*card);
  p.name = view.name;
  p.nsfw = tags_mark_adult(view.tags);
  json::Json tags = json::Json::array();
  for (const auto& t : view.tags) tags.push_back(t);
  p.tags = json::dump(tags);
  p.hash = sha256_hex(*file);
  p.raw_json = json::dump(*card);
  const auto thumb = thumb_bytes(*file);

  p.id = models::new_uuid();
  p.png_path = detail::card_png_path(st, p.id);
  if (auto w = platform::write_file_replacing(p.png_path, *file); !w) {
    p.png_error = std::string(kSavePngFailed) + w.error();
    return p;
  }
  if (thumb && !thumb->empty()) {
    p.avatar_path = detail::thumb_path(st, p.id);
    if (platform::write_file_replacing(*p.avatar_path, *thumb)) {
      p.thumb_url =
          detail::jpeg_data_url(std::string_view(reinterpret_cast<const char*>(thumb->data()), thumb->size()));
    } else {
      p.avatar_path.reset();
    }
  }
  return p;
}

// The database half of one import, on the batch's connection: the
// duplicate check and the row; the files written while preparing stay
// only with a new row.
void discard_files(const Prepared& p) {
  if (!p.png_error) platform::remove_quietly(p.png_path);
  if (p.avatar_path) platform::remove_quietly(*p.avatar_path);
}

std::expected<ImportResult, std::string> store(db::Connection& conn, SummaryReader& summaries, Prepared& p) {
  const auto remove_files = [&] { discard_files(p); };
  {
    auto q = conn.prepare("SELECT id FROM characters WHERE hash = ?1");
    if (!q) {
      remove_files();
      return std::unexpected(q.error());
    }
    q->bind(1, p.hash);
    auto row = q->step();
    if (!row || *row) remove_files();
    if (!row) return std::unexpected(row.error());
    if (*row) {
      auto summary = summaries.read(q->text(0));
      if (!summary) return std::unexpected(summary.error());
      return ImportResult{std::move(*summary), true};
    }
  }
  if (p.png_error) return std::unexpected(*p.png_error);

  auto insert = conn.prepare(kInsertCharacter);
  if (!insert) {
    remove_files();
    return std::unexpected(std::string(kSaveCardFailedPrefix) + insert.error());
  }
  insert->bind(1, p.id)
      .bind(2, p.name)
      .bind(3, p.png_path)
      .bind(4, p.avatar_path)
      .bind(5, p.spec_version)
      .bind(6, p.raw_json)
      .bind(7, p.tags)
      .bind(8, p.nsfw)
      .bind(9, p.hash)
      .bind(10, models::now());
  if (auto r = insert->run(); !r) {
    remove_files();
    return std::unexpected(std::string(kSaveCardFailedPrefix) + r.error());
  }
  // The thumbnail's URL is the one of the bytes just written.
  DataUrls urls;
  if (p.avatar_path && !p.thumb_url.empty()) urls.set(*p.avatar_path, std::move(p.thumb_url));
  auto summary = summaries.read(p.id, &urls);
  if (!summary) return std::unexpected(summary.error());
  return ImportResult{std::move(*summary), false};
}

// How many files of a batch are prepared at once: one per core (preparing
// is decoding and encoding, bound by the processor), at most 32 so that the
// files held in memory (twice as many as threads may wait for the
// database) stay a few dozen.
unsigned prepare_threads() { return std::clamp(std::thread::hardware_concurrency(), 1u, 32u); }

}  // namespace

std::expected<ImportResult, std::string> import_one(const state::AppState& st, const std::string& path) {
  auto p = prepare(st, path);
  if (!p) return std::unexpected(p.error());
  auto conn = db::open(st.data_paths.db_path);
  if (!conn) {
    discard_files(*p);
    return std::unexpected(conn.error());
  }
  SummaryReader summaries(*conn);
  return store(*conn, summaries, *p);
}

std::vector<models::ImportOutcome> do_import(command::AppHandle& app, const state::AppState& st,
                                             const std::vector<std::string>& paths) {
  const std::size_t n = paths.size();
  std::vector<models::ImportOutcome> outcomes(n);
  for (std::size_t i = 0; i < n; ++i) outcomes[i].file_name = import_file_name(paths[i]);

  // Files are prepared on several threads, at most `window` ahead of the
  // one being stored; this thread stores them strictly in list order on one
  // connection, so outcomes, duplicates within the batch (the second of two
  // identical files finds the first's row) and every text are those of
  // importing the files one after another.
  const unsigned threads = static_cast<unsigned>(std::min<std::size_t>(prepare_threads(), n));
  const std::size_t window = std::size_t{threads} * 2;
  std::vector<std::optional<std::expected<Prepared, std::string>>> slots(n);
  std::mutex mutex;
  std::condition_variable ready;    // a slot was filled
  std::condition_variable advance;  // the store moved on
  std::size_t next = 0;
  std::size_t stored = 0;

  std::vector<std::jthread> workers;
  workers.reserve(threads);
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (;;) {
        std::size_t i;
        {
          std::unique_lock lock(mutex);
          advance.wait(lock, [&] { return next >= n || next < stored + window; });
          if (next >= n) return;
          i = next++;
        }
        auto p = prepare(st, paths[i]);
        {
          std::lock_guard lock(mutex);
          slots[i] = std::move(p);
        }
        ready.notify_all();
      }
    });
  }

  std::optional<db::Connection> conn;
  std::optional<SummaryReader> summaries;
  std::optional<std::string> conn_error;
  bool any_ok = false;
  for (std::size_t i = 0; i < n; ++i) {
    std::expected<Prepared, std::string> p = std::unexpected(std::string());
    {
      std::unique_lock lock(mutex);
      ready.wait(lock, [&] { return slots[i].has_value(); });
      p = std::move(*slots[i]);
      slots[i].reset();
    }
    std::expected<ImportResult, std::string> r = std::unexpected(std::string());
    if (!p) {
      r = std::unexpected(std::move(p.error()));
    } else {
      if (!conn && !conn_error) {
        if (auto c = db::open(st.data_paths.db_path)) {
          conn.emplace(std::move(*c));
          summaries.emplace(*conn);
        } else {
          conn_error = c.error();
        }
      }
      if (conn) {
        r = store(*conn, *summaries, *p);
      } else {
        discard_files(*p);
        r = std::unexpected(*conn_error);
      }
    }
    {
      std::lock_guard lock(mutex);
      stored = i + 1;
    }
    advance.notify_all();
    models::ImportOutcome& o = outcomes[i];
    if (r) {
      o.character = std::move(r->summary);
      o.duplicate = r->duplicate;
      any_ok = true;
    } else {
      o.error = std::move(r.error());
    }
  }
  workers.clear();
  if (any_ok) app.emit(kCharactersChangedEvent, nullptr);
  return outcomes;
}

std::expected<models::CharacterSummary, std::string> import_demo_card(command::AppHandle& app,
                                                                      const state::AppState& st) {
  const std::string path = (std::filesystem::path(st.data_paths.data_dir) / kDemoFileName).string();
  if (auto w = platform::write_file_replacing(path, demo_card_png()); !w)
    return std::unexpected(std::string(kPrepareDemoFailed) + w.error());
  auto r = import_one(st, path);
  if (!r) return std::unexpected(r.error());
  app.emit(kCharactersChangedEvent, nullptr);
  return std::move(r->summary);
}

}  // namespace vennic::library
