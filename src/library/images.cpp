// A character's picture replaced, and the character exported as a card PNG.
#include "card/card.h"
#include "library/library.h"
#include "platform/files.h"
#include "library/library_internal.h"
#include "image/image.h"
#include "models/base64.h"
#include "models/utf8.h"
#include "settings/settings.h"
#include "png/png.h"

namespace vennic::library {
namespace {

// Puts a new picture under a stored card, and writes a stored card out as a PNG in a chosen
// language. A picture arrives as a file or as a data URL; both are reduced to bytes and meet in
// replace_character_image_bytes, which re-encodes them as PNG. Replacement and export alike embed
// the card built from the database JSON into the picture, and do so before writing the result, so
// an unreadable picture or card stops the work with the old files untouched.
constexpr std::string_view kNotImageDataUrl = "Ожидается изображение в data URL";
constexpr std::string_view kBadDataUrl = "Повреждённый data URL";
constexpr std::string_view kBadImageBase64 = "Не удалось декодировать изображение";
constexpr std::string_view kUnreadableImage = "Не удалось открыть изображение. Поддерживаются PNG, JPEG и WebP.";
constexpr std::string_view kConvertImageFailed = "Не удалось преобразовать изображение: ";
constexpr std::string_view kSavePictureFailed = "Не удалось сохранить картинку: ";
constexpr std::string_view kNoThumb = "Не удалось создать превью";
constexpr std::string_view kReadPngFailed = "Не удалось прочитать PNG: ";
constexpr std::string_view kWriteFileFailed = "Не удалось записать файл: ";
constexpr std::string_view kDataUrlImagePrefix = "data:image/";
// As an export language this word means the card's own text, with no translations applied.
constexpr std::string_view kOriginalLang = "original";

std::unexpected<std::string> not_found() { return std::unexpected(std::string(kCharacterNotFound)); }

}  // namespace

std::expected<void, std::string> replace_character_image(const state::AppState& st, std::string_view id,
                                                         const std::string& source) {
  auto bytes = platform::read_file(source);
  if (!bytes) return std::unexpected(std::string(kReadFileFailed) + bytes.error());
  return replace_character_image_bytes(st, id, *bytes);
}

std::expected<void, std::string> replace_character_image_data(const state::AppState& st, std::string_view id,
                                                              std::string_view url) {
  // The prefix "data:image/" is exactly 11 characters long, so anything shorter cannot match it.
  if (url.size() < 11 || !url.starts_with(kDataUrlImagePrefix)) return std::unexpected(std::string(kNotImageDataUrl));
  // The first comma ends the header. In "data:image/png;base64,iVBO" it is at index 21, and
  // decoding starts at 22.
  const std::size_t comma = url.find(',');
  if (comma == std::string_view::npos) return std::unexpected(std::string(kBadDataUrl));
  // The content decides the format; the media type and ";base64" are not read.
  auto decoded = base64::decode(url.substr(comma + 1), base64::Alphabet::kStandard, base64::Padding::kRequired);
  if (!decoded) return std::unexpected(std::string(kBadImageBase64));
  // The span only points into decoded, which must stay alive until the call below returns.
  const ByteSpan bytes(reinterpret_cast<const std::uint8_t*>(decoded->data()), decoded->size());
  return replace_character_image_bytes(st, id, bytes);
}

std::expected<void, std::string> replace_character_image_bytes(const state::AppState& st, std::string_view id,
                                                               ByteSpan bytes) {
  // decode() reads the declared size first and refuses oversized pictures.
  auto picture = image::decode(bytes);
  if (!picture) return std::unexpected(std::string(kUnreadableImage));
  // The command thread waits on this: the fast writer (zlib level 1, rows
  // streamed into one buffer) is several times quicker than the default
  // and its file is a valid PNG of the same pixels.
  auto encoded = image::encode_png_fast(*picture);
  if (!encoded) return std::unexpected(std::string(kConvertImageFailed) + encoded.error());
  // The PNG holds exactly these pixels, so the thumbnail is made from them
  // instead of decoding the new file again; its pixels move into the
  // thumbnail and are freed before the card file is built.
  const auto thumb_jpeg = detail::thumb_jpeg(std::move(*picture));

  // Decoding and encoding are done before the database is opened, so the connection is not held
  // during the slow part.
  auto conn = db::open(st.data_paths.db_path);
  if (!conn) return std::unexpected(conn.error());
  auto raw_json = detail::read_raw_json(*conn, id);
  if (!raw_json) return std::unexpected(raw_json.error());
  auto card = detail::parse_card(*raw_json);
  if (!card) return std::unexpected(card.error());
  // The card comes from the row and not from the incoming picture, so a card embedded in the new
  // file is ignored.
  const auto pair = card::export_pair(*card, card::view_from_raw(*card));
  auto png = png::embed_cards(*encoded, pair.v3, pair.v2);
  if (!png) return std::unexpected(png.error());

  // The file name follows from the id, so the new picture takes the place of the old one and
  // png_path needs no update.
  if (auto w = platform::write_file_replacing(detail::card_png_path(st, id), *png); !w)
    return std::unexpected(std::string(kSavePictureFailed) + w.error());
  const std::string thumb = detail::thumb_path(st, id);
  if (!thumb_jpeg || !platform::write_file_replacing(thumb, *thumb_jpeg)) return std::unexpected(std::string(kNoThumb));
  // The path is written even though it follows from the id: a character stored without a thumbnail
  // has no avatar_path until now.
  auto u = conn->prepare("UPDATE characters SET avatar_path = ?1 WHERE id = ?2");
  if (!u) return std::unexpected(u.error());
  u->bind(1, thumb).bind(2, id);
  return u->run();
}

std::expected<std::string, std::string> export_character(const state::AppState& st, std::string_view id,
                                                         const std::optional<std::string>& lang,
                                                         const std::string& dest) {
  auto conn = db::open(st.data_paths.db_path);
  if (!conn) return std::unexpected(conn.error());
  std::string raw_json, png_path;
  {
    auto q = conn->prepare("SELECT raw_json, png_path FROM characters WHERE id = ?1");
    if (!q) return not_found();
    q->bind(1, id);
    auto row = q->step();
    if (!row || !*row || !q->is_text(0) || !q->is_text(1)) return not_found();
    raw_json = q->text(0);
    png_path = q->text(1);
  }
  // A language given by the caller wins; a missing or blank one falls back to the settings, read
  // on the same connection.
  const std::string export_lang = lang && !utf8::is_blank(*lang) ? *lang : settings::load(*conn).target_lang;

  card::Translations translations;
  // The fallback language takes this test too, so "original" skips the lookup wherever it came
  // from.
  if (export_lang != kOriginalLang) {
    auto q = conn->prepare("SELECT field_path, text FROM translations WHERE character_id = ?1 AND lang = ?2");
    if (!q) return std::unexpected(q.error());
    q->bind(1, id).bind(2, export_lang);
    for (;;) {
      auto row = q->step();
      if (!row) return std::unexpected(row.error());
      if (!*row) break;
      // A row in which either column is not text is skipped, and the export goes on without it.
      if (q->is_text(0) && q->is_text(1)) translations[q->text(0)] = q->text(1);
    }
  }
  auto card = detail::parse_card(raw_json);
  if (!card) return std::unexpected(card.error());
  // The translations are laid over a view made for this export; the stored card is not changed.
  const auto view = card::overlay(card::view_from_raw(*card), translations);
  const auto pair = card::export_pair(*card, view);

  // The picture comes from the stored PNG, while the cards embedded in it are the ones just built.
  auto source = platform::read_file(png_path);
  if (!source) return std::unexpected(std::string(kReadPngFailed) + source.error());
  auto png = png::embed_cards(*source, pair.v3, pair.v2);
  if (!png) return std::unexpected(png.error());
  // The destination is touched last, so a failure in any earlier step leaves a file already there
  // as it was.
  if (auto w = platform::write_file_replacing(dest, *png); !w)
    return std::unexpected(std::string(kWriteFileFailed) + w.error());
  return dest;
}

}  // namespace vennic::library
