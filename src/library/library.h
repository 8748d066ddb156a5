// The character library: import, list and detail, edits, deletion,
// pictures and export.
//
// A character is one `characters` row that owns two files in the avatars
// folder: the card PNG (id + ".png") and its JPEG thumbnail
// (id + "_thumb.jpg", absent when none could be made). Import stores the
// file's own bytes and never changes the card; the stored raw_json is the
// card JSON found in the file, written compactly, and every later change
// goes through the `card` module so members the program does not read
// survive.
//
// Every operation opens its own database connection, except the functions
// that take one (`character_summary`, `translated_langs`), which use the
// caller's. Error texts are the user-facing texts the commands answer.
//
// Thread-safety: every function may run on any thread; nothing is shared
// but the database file and the avatars folder.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "command/command.h"
#include "card/card.h"
#include "db/db.h"
#include "models/records.h"
#include "state/app_state.h"

namespace vennic::library {

inline constexpr std::string_view kCharactersChangedEvent = "characters:changed";
inline constexpr std::string_view kCharacterNotFound = "Персонаж не найден";
inline constexpr std::string_view kReadFileFailed = "Не удалось прочитать файл: ";
inline constexpr std::string_view kSaveCardFailedPrefix = "Не удалось сохранить карточку: ";
inline constexpr std::string_view kSaveTranslationFailedPrefix = "Не удалось сохранить перевод: ";

// The thumbnail box and JPEG quality.
inline constexpr std::uint32_t kThumbWidth = 420;
inline constexpr std::uint32_t kThumbHeight = 560;
inline constexpr int kThumbQuality = 84;

using ByteSpan = std::span<const std::uint8_t>;

// --- import ---------------------------------------------------------------

struct ImportResult {
  models::CharacterSummary summary;
  bool duplicate = false;  // the file's SHA-256 was already in the library
};

// Imports one card PNG file: duplicate check by SHA-256 of the whole file,
// the file and its thumbnail into the avatars folder, one row. A failed
// row insert removes the two files again.
[[nodiscard]] std::expected<ImportResult, std::string> import_one(const state::AppState& st, const std::string& path);

// Imports the files in order, one outcome each; a failure does not stop
// the list. Emits "characters:changed" once when any import succeeded (a
// duplicate counts).
[[nodiscard]] std::vector<models::ImportOutcome> do_import(command::AppHandle& app, const state::AppState& st,
                                                           const std::vector<std::string>& paths);

// The outcome's fileName: the path's last named component, or the whole
// text when it has none (ends in "..", is "/" or ".").
[[nodiscard]] std::string import_file_name(std::string_view path);

// Writes the built-in demo card to "demo-card.png" in the data directory,
// imports it and emits "characters:changed" (also for a duplicate).
[[nodiscard]] std::expected<models::CharacterSummary, std::string> import_demo_card(command::AppHandle& app,
                                                                                    const state::AppState& st);

// The demo card file's bytes.
[[nodiscard]] ByteSpan demo_card_png();

// 64 lowercase hex digits.
[[nodiscard]] std::string sha256_hex(ByteSpan bytes);

// A JPEG thumbnail (quality 84, fitted into 420 x 560, enlarged when
// smaller) of the picture in `bytes`, transparency composited over white,
// written over `dest`. False on any
// failure (undecodable or oversized picture, write error); no error text.
[[nodiscard]] bool make_thumb(ByteSpan bytes, const std::string& dest);

// --- list and detail ------------------------------------------------------

// The data URLs (`data_url`) of one answer's thumbnails, each file read
// and encoded once however many records of the answer show it (the chats
// of one character, a chat and its character). Lives for one answer only,
// so a changed thumbnail shows in the next one.
class DataUrls {
 public:
  const std::optional<std::string>& of(const std::string& path);
  // The URL of a file whose bytes the caller has just written.
  void set(const std::string& path, std::optional<std::string> url) { urls_[path] = std::move(url); }

 private:
  std::unordered_map<std::string, std::optional<std::string>> urls_;
};

// Builds the summaries of one answer on one connection: its statements are
// prepared, and the settings language read, once for all of them. Each
// summary is what `character_summary` answers.
class SummaryReader {
 public:
  explicit SummaryReader(db::Connection& conn);
  // With `urls`, the thumbnail goes through that answer's cache. With
  // `avatar_path`, the thumbnail is not read: the summary's avatar stays
  // empty and its file's path (if any) is stored there for the caller.
  [[nodiscard]] std::expected<models::CharacterSummary, std::string> read(
      std::string_view id, DataUrls* urls = nullptr, std::optional<std::string>* avatar_path = nullptr);

 private:
  db::Connection& conn_;
  std::expected<db::Statement, std::string> row_;
  std::expected<db::Statement, std::string> name_;
  std::expected<db::Statement, std::string> langs_;
  std::optional<std::string> lang_;
};

// The character as listed; the name is its "name" translation into the
// settings language when that is not blank. A missing row is
// "Персонаж не найден".
[[nodiscard]] std::expected<models::CharacterSummary, std::string> character_summary(db::Connection& conn,
                                                                                     std::string_view id);

// "data:image/jpeg;base64," + the file's Base64, whatever it holds; nothing
// for a file that cannot be read or is empty.
[[nodiscard]] std::optional<std::string> data_url(const std::string& path);

// The distinct languages of the character's translations, ascending; never
// fails (a failed query gives what was read).
[[nodiscard]] std::vector<std::string> translated_langs(db::Connection& conn, std::string_view id);

// A character's translations into one language, by segment path; rows that
// are not texts are skipped. The error is the database's text.
[[nodiscard]] std::expected<card::Translations, std::string> character_translations(db::Connection& conn,
                                                                                    std::string_view character_id,
                                                                                    std::string_view lang);

[[nodiscard]] std::expected<std::vector<models::CharacterSummary>, std::string> list_characters(
    const state::AppState& st);
// The answer of `list_characters` as its JSON text, written summary by
// summary: besides the text only one summary is held at a time.
[[nodiscard]] std::expected<std::string, std::string> list_characters_text(const state::AppState& st);
[[nodiscard]] std::expected<models::CharacterDetail, std::string> get_character(const state::AppState& st,
                                                                                std::string_view id);
// The MIME type follows the path's ending (.png, .webp, .gif, else JPEG).
[[nodiscard]] std::expected<std::string, std::string> read_image_data_url(const std::string& path);

// --- edits and deletion ---------------------------------------------------

[[nodiscard]] std::expected<void, std::string> rename_character(const state::AppState& st, std::string_view id,
                                                                std::string_view name);
[[nodiscard]] std::expected<void, std::string> update_character_text(const state::AppState& st, std::string_view id,
                                                                     std::string_view path, std::string_view text,
                                                                     const std::optional<std::string>& lang);
[[nodiscard]] std::expected<void, std::string> set_character_nsfw(const state::AppState& st, std::string_view id,
                                                                  bool nsfw);
[[nodiscard]] std::expected<models::CharacterSummary, std::string> duplicate_character(const state::AppState& st,
                                                                                       std::string_view id);
[[nodiscard]] std::expected<void, std::string> delete_character(const state::AppState& st, std::string_view id);
// The number of characters deleted.
[[nodiscard]] std::expected<std::uint64_t, std::string> delete_all_characters(const state::AppState& st);

// --- pictures and export --------------------------------------------------

[[nodiscard]] std::expected<void, std::string> replace_character_image(const state::AppState& st, std::string_view id,
                                                                       const std::string& source);
[[nodiscard]] std::expected<void, std::string> replace_character_image_data(const state::AppState& st,
                                                                            std::string_view id,
                                                                            std::string_view data_url);
// New picture, same card: the picture re-encoded as PNG with fresh card
// chunks, and a new thumbnail.
[[nodiscard]] std::expected<void, std::string> replace_character_image_bytes(const state::AppState& st,
                                                                             std::string_view id, ByteSpan bytes);
// Writes the card PNG with a V3 and a V2 card (texts translated into
// `lang`, or the settings language, unless it is "original") to `dest`;
// answers `dest`.
[[nodiscard]] std::expected<std::string, std::string> export_character(const state::AppState& st, std::string_view id,
                                                                       const std::optional<std::string>& lang,
                                                                       const std::string& dest);

// --- start-up clean-up ----------------------------------------------------

// A file younger than this may belong to work still in flight (an import
// between writing its files and inserting its row, a write between its
// temporary file and the rename), here or in another process on the same
// folder; the sweep leaves it for a later start.
inline constexpr std::chrono::minutes kLeftoverMinAge{5};

struct LeftoverCounts {
  std::size_t unnamed = 0;    // avatars-folder files no character row names
  std::size_t temporary = 0;  // temporary files of interrupted atomic writes
};

// Removes what a crash left behind: in the avatars folder every file that
// no character row names (its id + ".png", id + "_thumb.jpg", or the last
// component of its png_path or avatar_path), and in the avatars folder and
// the data directory every temporary file of an atomic write
// (platform::is_temporary_file_name). Only regular files last changed
// before `now` - kLeftoverMinAge are removed; when the rows cannot be read,
// no unnamed file is. Never fails; answers what it removed. Slow on a large
// folder: run it off the window's thread.
LeftoverCounts sweep_leftover_files(
    const state::AppState& st, std::filesystem::file_time_type now = std::filesystem::file_time_type::clock::now());

void register_commands(command::CommandTable& table);

}  // namespace vennic::library
