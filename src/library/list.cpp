// The read side of the library: summaries, the list, the detail and the
// picture data URLs.
#include "card/card.h"
#include "library/library.h"
#include "platform/files.h"
#include "library/library_internal.h"
#include "card/ai_edit.h"
#include "models/base64.h"
#include "models/utf8.h"
#include "settings/settings.h"

namespace vennic::library {
namespace {

// Shared by jpeg_data_url and list_characters_text, which must produce the same URL for the same
// bytes.
constexpr std::string_view kJpegDataUrlPrefix = "data:image/jpeg;base64,";

// All or nothing: ["a", 1] gives no tags, not just "a". Malformed text also gives an empty list,
// so bad tags do not fail the summary.
std::vector<std::string> read_tags(std::string_view text) {
  auto doc = json::parse_strict(text);
  if (!doc || !doc->is_array()) return {};
  std::vector<std::string> out;
  for (const auto& v : *doc) {
    if (!v.is_string()) return {};
    out.push_back(v.get<std::string>());
  }
  return out;
}

std::string base64_of(const platform::FileBytes& bytes) {
  return base64::encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::optional<std::string> avatar_of(const std::optional<std::string>& avatar_path) {
  if (!avatar_path) return std::nullopt;
  return data_url(*avatar_path);
}

}  // namespace

std::string detail::jpeg_data_url(std::string_view bytes) {
  std::string out;
  // Base64 writes 4 characters for each started group of 3 bytes: 4 bytes need (4 + 2) / 3 * 4 =
  // 8.
  out.reserve(kJpegDataUrlPrefix.size() + (bytes.size() + 2) / 3 * 4);
  out += kJpegDataUrlPrefix;
  base64::append_encoded(out, bytes);
  return out;
}

std::optional<std::string> data_url(const std::string& path) {
  auto bytes = platform::read_file(path);
  if (!bytes || bytes->empty()) return std::nullopt;
  return detail::jpeg_data_url(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

// Failures end the list quietly, so a caller cannot tell a failed query from a character without
// translations.
std::vector<std::string> translated_langs(db::Connection& conn, std::string_view id) {
  std::vector<std::string> out;
  auto q = conn.prepare("SELECT DISTINCT lang FROM translations WHERE character_id = ?1 ORDER BY lang");
  if (!q) return out;
  q->bind(1, id);
  for (;;) {
    auto row = q->step();
    if (!row || !*row) break;
    if (q->is_text(0)) out.push_back(q->text(0));
  }
  return out;
}

namespace {

// SummaryReader::read picks these columns by position, from name at 0 to greeting_count at 6; a
// change of order here must be made there too.
constexpr std::string_view kSummarySql =
    "SELECT name, avatar_path, tags, spec_version, nsfw, created_at, greeting_count FROM characters WHERE id = ?1";
constexpr std::string_view kTranslatedNameSql =
    "SELECT text FROM translations WHERE character_id = ?1 AND lang = ?2 AND field_path = 'name'";
constexpr std::string_view kTranslatedLangsSql =
    "SELECT DISTINCT lang FROM translations WHERE character_id = ?1 ORDER BY lang";

// The characters' ids, newest first (a failing step ends the list where it is).
std::expected<std::vector<std::string>, std::string> character_ids(db::Connection& conn) {
  std::vector<std::string> ids;
  auto q = conn.prepare("SELECT id FROM characters ORDER BY created_at DESC");
  if (!q) return std::unexpected(q.error());
  for (;;) {
    auto row = q->step();
    if (!row || !*row) break;
    if (q->is_text(0)) ids.push_back(q->text(0));
  }
  return ids;
}

}  // namespace

// A missing or unreadable file is remembered as well, as an empty optional, so it is tried once
// per answer. The reference stays valid when other paths are added, since an unordered_map does
// not move its elements, but set() on the same path changes the value behind it.
const std::optional<std::string>& DataUrls::of(const std::string& path) {
  auto it = urls_.find(path);
  if (it == urls_.end()) it = urls_.emplace(path, data_url(path)).first;
  return it->second;
}

// A failed prepare is kept in its member and judged in read(): without row_ the character is "not
// found", without name_ the error is returned, without langs_ the language list stays empty. The
// reader keeps a reference to the connection, which must outlive it.
SummaryReader::SummaryReader(db::Connection& conn)
    : conn_(conn),
      row_(conn.prepare(kSummarySql)),
      name_(conn.prepare(kTranslatedNameSql)),
      langs_(conn.prepare(kTranslatedLangsSql)) {}

std::expected<models::CharacterSummary, std::string> SummaryReader::read(std::string_view id, DataUrls* urls,
                                                                         std::optional<std::string>* avatar_path_out) {
  const auto not_found = [] { return std::unexpected(std::string(kCharacterNotFound)); };
  if (!row_) return not_found();
  // Every statement is reset on the way out: one left on a row would hold
  // the connection's read transaction open (and with it the commit of the
  // caller's next write, as an import makes between two summaries).
  struct ResetOnExit {
    SummaryReader& r;
    ~ResetOnExit() {
      // A member whose prepare failed holds an error and no statement, so it is skipped.
      for (auto* st : {&r.row_, &r.name_, &r.langs_})
        if (*st) (*st)->reset();
    }
  } reset_on_exit{*this};
  auto& q = *row_;
  q.bind(1, id);
  auto row = q.step();
  if (!row || !*row) return not_found();
  // The avatar path and the tags are not checked here: the path may be absent, and read_tags turns
  // unusable text into an empty list.
  if (!q.is_text(0) || !q.is_text(3) || !q.is_text(5) || !q.is_integer(4)) return not_found();

  models::CharacterSummary s;
  s.id = std::string(id);
  s.name = q.text(0);
  const auto avatar_path = q.optional_text(1);
  s.tags = read_tags(q.text(2));
  s.spec_version = q.text(3);
  s.nsfw = q.integer(4) != 0;
  s.created_at = q.text(5);
  // Kept in step with raw_json by the database (see db::init).
  s.greeting_count = q.is_integer(6) && q.integer(6) > 0 ? static_cast<std::uint64_t>(q.integer(6)) : 1;

  // Loaded on the first read that finds its row, then kept, so the summaries of one reader use the
  // same language even if the setting changes meanwhile.
  if (!lang_) lang_ = settings::load(conn_).target_lang;
  if (!name_) return std::unexpected(name_.error());
  auto& name_q = *name_;
  name_q.bind(1, id).bind(2, *lang_);
  auto name_row = name_q.step();
  if (!name_row) return std::unexpected(name_row.error());
  if (*name_row && name_q.is_text(0)) {
    std::string translated = name_q.text(0);
    // A blank translation leaves the name from the character's own row in place.
    if (!utf8::is_blank(translated)) s.name = std::move(translated);
  }

  // The caller's variable is set even when the row has no path, so a path from an earlier read
  // does not linger. The returns above leave it untouched.
  if (avatar_path_out != nullptr) {
    *avatar_path_out = avatar_path;
  } else if (avatar_path) {
    s.avatar = urls != nullptr ? urls->of(*avatar_path) : data_url(*avatar_path);
  }
  // The languages are best effort: a failing step keeps those read so far, whereas a failing name
  // query above fails the summary.
  if (langs_) {
    auto& lq = *langs_;
    lq.bind(1, id);
    for (;;) {
      auto lrow = lq.step();
      if (!lrow || !*lrow) break;
      if (lq.is_text(0)) s.translated_langs.push_back(lq.text(0));
    }
  }
  return s;
}

// Prepares all three statements for a single summary; a loop over many ids should keep one
// SummaryReader, as list_characters does.
std::expected<models::CharacterSummary, std::string> character_summary(db::Connection& conn, std::string_view id) {
  return SummaryReader(conn).read(id);
}

std::expected<std::vector<models::CharacterSummary>, std::string> list_characters(const state::AppState& st) {
  auto conn = db::open(st.data_paths.db_path);
  if (!conn) return std::unexpected(conn.error());
  VTRY(ids, character_ids(*conn));
  SummaryReader reader(*conn);
  std::vector<models::CharacterSummary> out;
  out.reserve(ids.size());
  for (const auto& id : ids) {
    auto s = reader.read(id);
    // One summary that cannot be read fails the whole list, including a character deleted after
    // the ids were collected.
    if (!s) return std::unexpected(s.error());
    out.push_back(std::move(*s));
  }
  return out;
}

// Each summary is read without its picture and appended as JSON with a null avatar; the
// thumbnail's bytes are then encoded straight into that place. The picture bytes are released
// before the next summary is read.
std::expected<std::string, std::string> list_characters_text(const state::AppState& st) {
  auto conn = db::open(st.data_paths.db_path);
  if (!conn) return std::unexpected(conn.error());
  VTRY(ids, character_ids(*conn));
  SummaryReader reader(*conn);
  std::string out;
  std::string tail;
  out.push_back('[');
  for (std::size_t i = 0; i < ids.size(); ++i) {
    std::optional<std::string> avatar_path;
    auto s = reader.read(ids[i], nullptr, &avatar_path);
    if (!s) return std::unexpected(s.error());
    // Starts as an error, so a character without a path and one with an unreadable file take the
    // same way: the avatar stays null.
    std::expected<platform::FileBytes, std::string> bytes = std::unexpected(std::string());
    if (avatar_path) bytes = platform::read_file(*avatar_path);
    const bool has_avatar = bytes && !bytes->empty();
    // Sized once from the first summary with room to spare (pages never
    // written cost no memory), so the text is rarely moved.
    if (i == 0) {
      // The 2 is for the quotes around the URL; below, 1 is for the comma, 3 / 2 is the spare room
      // and the last 2 are the brackets. With a hint of 500, a 30000-byte thumbnail and 10
      // characters: url = 23 + 40000 + 2 = 40025, and (500 + 40025 + 1) * 10 * 3 / 2 + 2 = 607892.
      const std::size_t url = has_avatar ? kJpegDataUrlPrefix.size() + (bytes->size() + 2) / 3 * 4 + 2 : 0;
      out.reserve((models::json_size_hint(*s) + url + 1) * ids.size() * 3 / 2 + 2);
    }
    if (i > 0) out.push_back(',');
    // The search must begin at this summary, because the earlier ones in the text contain the same
    // field. It is also the point to cut back to when the summary is written again.
    const std::size_t start = out.size();
    models::append_json(out, *s);
    if (!has_avatar) continue;
    const std::string_view picture(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    // The thumbnail's data URL goes into the text straight from the file's
    // bytes, where the summary (written without it) says "avatar":null:
    // the same text `append_json` writes for the summary with its avatar,
    // without a string of its own or a second copy. A data URL needs no
    // JSON escaping, and the field's text cannot occur earlier in the
    // summary: only the escaped id and name stand before it, and a quote
    // inside them is escaped.
    constexpr std::string_view kField = ",\"avatar\":";
    constexpr std::string_view kNull = "null";
    const std::size_t at = out.find(kField, start);
    if (at == std::string::npos || out.compare(at + kField.size(), kNull.size(), kNull) != 0) {
      out.resize(start);  // never expected: the summary written the ordinary way
      s->avatar = detail::jpeg_data_url(picture);
      models::append_json(out, *s);
      continue;
    }
    const std::size_t value = at + kField.size();
    // What follows the null must be copied aside before the text is cut. If the summary ends in
    // "avatar":null,"x":1} then tail holds ,"x":1} and the text is cut to end in "avatar": ready
    // for the quoted URL.
    tail.assign(out, value + kNull.size());
    out.resize(value);
    out.push_back('"');
    out += kJpegDataUrlPrefix;
    base64::append_encoded(out, picture);
    out.push_back('"');
    out += tail;
  }
  out.push_back(']');
  return out;
}

// Unlike a summary, the detail takes its name and greeting count from the parsed card, and the
// name is not translated; the translations are returned beside it.
std::expected<models::CharacterDetail, std::string> get_character(const state::AppState& st, std::string_view id) {
  auto conn = db::open(st.data_paths.db_path);
  if (!conn) return std::unexpected(conn.error());
  const auto not_found = [] { return std::unexpected(std::string(kCharacterNotFound)); };
  auto q = conn->prepare("SELECT avatar_path, spec_version, raw_json, nsfw, created_at FROM characters WHERE id = ?1");
  if (!q) return not_found();
  q->bind(1, id);
  auto row = q->step();
  if (!row || !*row) return not_found();
  if (!q->is_text(1) || !q->is_text(2) || !q->is_integer(3) || !q->is_text(4)) return not_found();

  models::CharacterDetail d;
  d.id = std::string(id);
  const auto avatar_path = q->optional_text(0);
  d.spec_version = q->text(1);
  const std::string raw_json = q->text(2);
  d.nsfw = q->integer(3) != 0;
  d.created_at = q->text(4);

  auto card = detail::parse_card(raw_json);
  // A card that does not parse fails the detail, while the list can still show the character
  // because it does not read raw_json.
  if (!card) return std::unexpected(card.error());
  const card::CardView view = card::view_from_raw(*card);

  auto tq = conn->prepare("SELECT lang, field_path, text FROM translations WHERE character_id = ?1");
  if (!tq) return std::unexpected(tq.error());
  tq->bind(1, id);
  for (;;) {
    auto trow = tq->step();
    // A failing step ends the loop with the translations read so far; only a failed prepare is
    // reported.
    if (!trow || !*trow) break;
    if (!tq->is_text(0) || !tq->is_text(1) || !tq->is_text(2)) continue;
    d.translations[tq->text(0)][tq->text(1)] = tq->text(2);
  }
  // Taken from the map's keys, so a language appears once, and one whose rows were all skipped
  // does not appear.
  for (const auto& [lang, _] : d.translations) d.translated_langs.push_back(lang);

  if (auto verdict = card::ai_edit_context(view); verdict) {
    d.ai_edit = {true, ""};
  } else {
    d.ai_edit = {false, verdict.error()};
  }
  d.name = view.name;
  d.avatar = avatar_of(avatar_path);
  // The card's first greeting is not among the alternates: 2 alternates make 3 greetings, and none
  // makes 1.
  d.greeting_count = view.alternate_greetings.size() + 1;
  d.card = card::to_json(view);
  return d;
}

// Unlike data_url, this reports why a read failed, and an empty file gives a URL with no data
// after the comma.
std::expected<std::string, std::string> read_image_data_url(const std::string& path) {
  auto bytes = platform::read_file(path);
  if (!bytes) return std::unexpected(std::string(kReadFileFailed) + bytes.error());
  // Lowercased so that "x.PNG" counts as PNG. The type comes from the name alone; the bytes are
  // not inspected.
  const std::string lower = utf8::lower(path);
  std::string_view mime = "image/jpeg";
  if (lower.ends_with(".png")) {
    mime = "image/png";
  } else if (lower.ends_with(".webp")) {
    mime = "image/webp";
  } else if (lower.ends_with(".gif")) {
    mime = "image/gif";
  }
  return "data:" + std::string(mime) + ";base64," + base64_of(*bytes);
}

std::expected<card::Translations, std::string> character_translations(db::Connection& conn,
                                                                      std::string_view character_id,
                                                                      std::string_view lang) {
  auto st = conn.prepare("SELECT field_path, text FROM translations WHERE character_id = ?1 AND lang = ?2");
  if (!st) return std::unexpected(st.error());
  st->bind(1, character_id).bind(2, lang);
  card::Translations out;
  while (true) {
    auto row = st->step();
    // A failing step discards the rows read so far and returns the error, so a caller cannot take
    // a partial set for the whole.
    if (!row) return std::unexpected(row.error());
    if (!*row) break;
    if (!st->is_text(0) || !st->is_text(1)) continue;
    out[st->text(0)] = st->text(1);
  }
  return out;
}

}  // namespace vennic::library
