/*
 * Turns a generated character and its picture into a library entry. save_generated_character does
 * its checks in memory first, then embeds the card JSON in a newly encoded PNG, writes that to a
 * temporary file and hands the path to the library import; the change event follows a successful
 * import. The temporary file's name ties this path to sweep_temporary_cards, which recognises
 * leftovers by the same prefix and ending.
 */
#include "creator/save.h"

#include <fstream>
#include <system_error>

#include <fmt/format.h>

#include "card/ai_edit.h"
#include "creator/draft_rules.h"
#include "creator/request.h"
#include "image/image.h"
#include "library/library.h"
#include "models/base64.h"
#include "models/time.h"
#include "models/utf8.h"
#include "png/png.h"

namespace vennic::creator {
namespace {

namespace fs = std::filesystem;

std::string trimmed(std::string_view s) { return std::string(utf8::trim(s)); }

// Whether the import will mark the card NSFW: a tag that, trimmed and
// lower-cased, holds "nsfw" or "nsfl".
bool tags_mark_nsfw(const std::vector<std::string>& tags) {
  for (const auto& t : tags) {
    // Searching for a part is wider than comparing whole tags: " My-NSFW-Tag " becomes
    // "my-nsfw-tag" and counts.
    const std::string l = utf8::lower(utf8::trim(t));
    if (l.find("nsfw") != std::string::npos || l.find("nsfl") != std::string::npos) return true;
  }
  return false;
}

// Writes the bytes whole or removes what was written.
std::expected<void, std::string> write_file(const fs::path& path, const image::Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, and an error there would be lost in the destructor. The stream
  // state carries a failure of open, write or close alike to the single test below.
  if (out) out.close();
  if (!out) {
    // errno is read before fs::remove, whose own system calls can change it. The outcome of the
    // removal is ignored so that the caller gets the reason of the write.
    const std::error_code why(errno, std::generic_category());
    std::error_code ignored;
    fs::remove(path, ignored);
    return std::unexpected(why.message());
  }
  return {};
}

}  // namespace

std::string generated_description(std::string_view gender, std::uint64_t age, std::string_view body) {
  return fmt::format(fmt::runtime(card::kGeneratedHeaderTemplate), card::gender_word(gender), age, body);
}

std::string generated_system_prompt(std::string_view name, std::string_view gender, std::uint64_t age) {
  return fmt::format(fmt::runtime(card::kGeneratedSystemPromptTemplate), name, card::gender_word(gender), age);
}

card::CardView generated_view(const SaveCharacterRequest& r) {
  card::CardView v;
  v.name = trimmed(r.name);
  v.description = generated_description(r.gender, r.age, utf8::trim(r.description));
  v.personality = trimmed(r.personality);
  v.scenario = trimmed(r.scenario);
  v.first_mes = trimmed(r.first_mes);
  v.creator_notes = std::string(kCreatorNotes);
  // Takes v.name, already trimmed above, so the prompt and the card carry the same spelling.
  v.system_prompt = generated_system_prompt(v.name, r.gender, r.age);
  for (const auto& g : r.alternate_greetings) {
    // The cap counts kept entries, not examined ones, because blanks are skipped: "", "a", "b",
    // "c", "d" yields a, b and c.
    if (v.alternate_greetings.size() == kMaxSavedGreetings) break;
    if (const auto t = utf8::trim(g); !t.empty()) v.alternate_greetings.emplace_back(t);
  }
  for (const auto& tag : r.tags) {
    if (v.tags.size() == kMaxSavedTags) break;
    if (const auto t = utf8::trim(tag); !t.empty()) v.tags.emplace_back(t);
  }
  // Added after the cap, so a request with 12 usable tags can end with 13. The test looks at the
  // kept tags, so a tag dropped by the cap cannot stand in for the marker.
  if (r.nsfw && !has_nsfw_tag(v.tags)) v.tags.emplace_back(kNsfwTag);
  v.creator = std::string(kCreatorName);
  v.character_version = std::string(kCharacterVersion);
  return v;
}

std::expected<std::string, std::string> decode_picture_text(std::string_view image) {
  if (image.size() > kMaxImageText)
    return std::unexpected(fmt::format("{}the picture text is {} bytes, more than the {} allowed", kBadImagePrefix,
                                       image.size(), kMaxImageText));
  const auto comma = image.find(',');
  // The payload of a data URL starts after its first comma, and Base64 itself has no comma, so a
  // text without one is taken whole. "data:image/png;base64,AAAA" leaves "AAAA"; the stated media
  // type is dropped and image::decode works from the bytes alone.
  const std::string_view b64 = utf8::trim(comma == std::string_view::npos ? image : image.substr(comma + 1));
  auto bytes = base64::decode(b64, base64::Alphabet::kStandard, base64::Padding::kRequired);
  if (!bytes)
    return std::unexpected(
        fmt::format("{}not standard Base64 with padding (RFC 4648), or broken by white space", kBadImageTextPrefix));
  return std::move(*bytes);
}

std::expected<models::CharacterSummary, std::string> save_generated_character(command::AppHandle& app,
                                                                              const state::AppState& st,
                                                                              const SaveCharacterRequest& request) {
  if (utf8::is_blank(request.name)) return std::unexpected(std::string(kBlankName));
  auto bytes = decode_picture_text(request.image);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  // This view points into bytes, which must stay alive and unchanged until the decoding is done.
  const image::ByteView view_bytes(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
  auto picture = image::decode(view_bytes);
  if (!picture) return std::unexpected(fmt::format("{}{}", kBadImagePrefix, picture.error()));
  // Whatever format came in, the card needs a PNG to be embedded in, so the decoded picture is
  // encoded anew.
  auto png = image::encode_png_fast(*picture);
  if (!png) return std::unexpected(fmt::format("{}{}", kEncodeImagePrefix, png.error()));

  const card::CardView view = generated_view(request);
  // Tested on the view because its text is trimmed: a message of white space alone is refused too.
  if (view.first_mes.empty()) return std::unexpected(std::string(kBlankFirstMes));
  // Adults only, also when only a tag would make the card adult content.
  if ((request.nsfw || tags_mark_nsfw(view.tags)) && request.age < kAdultAge)
    return std::unexpected(std::string(kAdultOnly));

  // There is no source card to preserve, so the fields are applied to an empty "data" object.
  const json::Json raw = card::apply_to_raw(json::Json{{"data", json::Json::object()}}, view);
  const card::ExportPair pair = card::export_pair(raw, view);
  auto file = png::embed_cards(*png, pair.v3, pair.v2);
  if (!file) return std::unexpected(std::move(file.error()));

  // The sweep looks for this prefix and the ".png" ending in this folder; a change to the name
  // must be made in both places or crash leftovers would stay.
  const fs::path temp =
      fs::path(st.data_paths.avatars_dir) / fmt::format("{}{}.png", kTempCardPrefix, models::new_uuid());
  if (auto w = write_file(temp, *file); !w)
    return std::unexpected(fmt::format("{}{}", library::kSaveCardFailedPrefix, w.error()));
  // The result is tested after the removal below, so the temporary file goes on success and on
  // failure. A failed removal does not turn a finished import into an error.
  auto imported = library::import_one(st, temp.string());
  std::error_code ignored;
  fs::remove(temp, ignored);
  if (!imported) return std::unexpected(std::move(imported.error()));
  app.emit(library::kCharactersChangedEvent, nullptr);
  return std::move(imported->summary);
}

std::size_t sweep_temporary_cards(const std::string& avatars_dir, fs::file_time_type now) {
  std::size_t removed = 0;
  std::error_code ec;
  fs::directory_iterator it(avatars_dir, ec);
  if (ec) return 0;
  for (const auto& entry : it) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(kTempCardPrefix) || !name.ends_with(".png")) continue;
    std::error_code e;
    if (!entry.is_regular_file(e) || e) continue;
    const auto changed = entry.last_write_time(e);
    // A younger file may belong to a save still running, so it stays. A file changed exactly 24
    // hours before now is removed; one whose time cannot be read is skipped.
    if (e || changed > now - kTempCardMaxAge) continue;
    if (fs::remove(entry.path(), e) && !e) ++removed;
  }
  return removed;
}

}  // namespace vennic::creator
