// Black-box tests of picture replacement (from a file and from a data URL)
// and of export as a card PNG carrying a V3 and a V2 card.
#include <filesystem>

#include <gtest/gtest.h>

#include "card_fixtures.h"
#include "card_reader.h"
#include "image/image.h"
#include "invoke.h"
#include "library/library.h"
#include "models/base64.h"
#include "png_builder.h"

namespace vennic::testing {
namespace {

using nlohmann::json;

// Shared by each run_invoke call in this file, so the runs differ only in data directory and
// calls.
const std::vector<std::string> kArgs = {"--memory-secrets"};

// Imports through the program itself, so that the row, the stored PNG and the thumbnail exist as
// they would in use, and returns the new id. It reads the first result of the first answer, so the
// file must be a card that can be imported.
std::string import_file(const TempDir& data, const std::string& path) {
  auto a = answers(run_invoke(data.path(), {call("import_cards", {{"paths", {path}}})}, kArgs));
  return a.at(0)["ok"][0]["character"]["id"];
}

// The view only reinterprets the bytes as characters, without a copy; its length is explicit, so
// zero bytes inside the picture do not end it.
std::string b64(const png::Bytes& b) {
  return base64::encode(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}

// Returns the data of each IDAT chunk separately instead of joined, so comparing two files also
// shows whether the picture was split differently. The chunk result is dereferenced unchecked:
// pass only a PNG whose chunks can be read.
std::vector<png::Bytes> idat_of(const png::Bytes& file) {
  std::vector<png::Bytes> out;
  const auto chunks = png::read_chunks(file);
  for (const auto& c : *chunks)
    if (c.type == type_of("IDAT")) out.push_back(c.data);
  return out;
}

// A JPEG replaces the picture of a V3 card. The stored file must become a PNG of the new size that
// still carries the card, while the original file must go on being recognised as a duplicate
// although the stored bytes have changed.
TEST(CharacterImage, ReplacingFromAFileKeepsTheCardAndTheHash) {
  TempDir data, files;
  const std::string original = files.path() + "/orig.png";
  json card = v3_card("Pictured");
  // 64 by 64, unlike the 300 by 200 photo, so the size alone shows which picture is stored.
  write_bytes(original, card_png(card, "ccv3", picture_png(64, 64)));
  const std::string id = import_file(data, original);
  const std::string png_path = data.path() + "/avatars/" + id + ".png";
  const std::string thumb_path = data.path() + "/avatars/" + id + "_thumb.jpg";
  // Must be read before the run, which overwrites the thumbnail at the same path.
  const auto old_thumb = read_bytes(thumb_path);
  const std::string photo = files.path() + "/photo.jpg";
  write_bytes(photo, picture_jpeg(300, 200));

  // The order counts: the failed replacement follows the good one and must not undo it,
  // get_character then reports the new picture, and the import of the original comes last, when
  // the stored file already differs from it.
  auto a = answers(run_invoke(data.path(),
                              {call("replace_character_image", {{"id", id}, {"source", photo}}),
                               call("replace_character_image", {{"id", id}, {"source", files.path() + "/none.jpg"}}),
                               call("get_character", {{"id", id}}), call("import_cards", {{"paths", {original}}})},
                              kArgs));
  ASSERT_EQ(a.size(), 4u);
  EXPECT_TRUE(a[0]["ok"].is_null()) << a[0];
  EXPECT_EQ(a[1]["err"], "Не удалось прочитать файл: No such file or directory");

  const auto stored = read_bytes(png_path);
  // The photo was a JPEG, so this shows that it was converted and not just copied under a .png
  // name.
  EXPECT_EQ(image::sniff(stored), image::Format::kPng);
  EXPECT_EQ(image::read_size(stored), (image::Size{300, 200}));
  // Re-encoded at zlib's fastest level (the stream header's FLEVEL bits are
  // 0): the command thread waits for it, and large pictures took seconds at
  // the default level.
  const auto idat = idat_of(stored);
  ASSERT_FALSE(idat.empty());
  // The zlib header is two bytes long, and the check below reads the second one.
  ASSERT_GE(idat[0].size(), 2u);
  // FLEVEL is the top two bits of the second byte. A stream starting 78 01 gives 0x01 >> 6 = 0,
  // while the 78 9C of the default level gives 0x9C >> 6 = 2 and would fail.
  EXPECT_EQ(idat[0][1] >> 6, 0) << "zlib header " << int(idat[0][0]) << " " << int(idat[0][1]);
  const auto cards = card_chunks(stored);
  // The original had only a ccv3 chunk; the replacement writes the V2 copy next to it.
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(cards[0].first, "ccv3");
  EXPECT_EQ(cards[0].second["data"]["name"], "Pictured");
  EXPECT_EQ(cards[0].second["data"]["first_mes"], "Greetings.");
  EXPECT_EQ(cards[1].first, "chara");
  EXPECT_EQ(cards[1].second["spec"], "chara_card_v2");

  const auto new_thumb = read_bytes(thumb_path);
  EXPECT_NE(new_thumb, old_thumb);
  // The thumbnail is the one the new card file itself makes.
  ASSERT_TRUE(library::make_thumb(stored, files.path() + "/from_file.jpg"));
  EXPECT_EQ(new_thumb, read_bytes(files.path() + "/from_file.jpg"));
  // The 300 by 200 picture is scaled up to a width of 420, and the height follows in proportion:
  // 200 * 420 / 300 = 280.
  EXPECT_EQ(image::read_size(new_thumb), (image::Size{420, 280}));
  // The avatar sent to the caller is the thumbnail, not the full picture, and it has to be the new
  // one.
  EXPECT_EQ(a[2]["ok"]["avatar"], "data:image/jpeg;base64," + b64(new_thumb));
  EXPECT_EQ(a[2]["ok"]["card"]["name"], "Pictured");
  // The original file is still recognised.
  EXPECT_EQ(a[3]["ok"][0]["duplicate"], true);
  EXPECT_EQ(a[3]["ok"][0]["character"]["id"], id);
}

// A thumbnail that cannot be written fails the replacement after the new
// card PNG is in place; the row keeps its old avatar path.
TEST(CharacterImage, FailedThumbnailKeepsTheNewPictureAndTheOldAvatarPath) {
  TempDir data, files;
  const std::string original = files.path() + "/orig.png";
  write_bytes(original, card_png(v2_card("Thumbless"), "chara", picture_png(64, 64)));
  const std::string id = import_file(data, original);
  const std::string thumb_path = data.path() + "/avatars/" + id + "_thumb.jpg";
  const auto avatar_before = sql_column(data.path(), "SELECT avatar_path FROM characters WHERE id = ?1", {id});
  std::filesystem::remove(thumb_path);
  // A directory with something in it now stands where the thumbnail belongs, so no file can be
  // written there or renamed over it. The old thumbnail had to be removed first, or the directory
  // could not be created.
  std::filesystem::create_directories(thumb_path + "/blocker");
  const std::string photo = files.path() + "/photo.jpg";
  write_bytes(photo, picture_jpeg(120, 80));

  auto a = answers(run_invoke(data.path(), {call("replace_character_image", {{"id", id}, {"source", photo}})}, kArgs));
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0]["err"], "Не удалось создать превью");
  const auto stored = read_bytes(data.path() + "/avatars/" + id + ".png");
  // The photo's size, not the original 64 by 64: the PNG was replaced before the thumbnail failed
  // and is not rolled back.
  EXPECT_EQ(image::read_size(stored), (image::Size{120, 80}));
  EXPECT_EQ(card_chunks(stored).size(), 2u);
  EXPECT_EQ(sql_column(data.path(), "SELECT avatar_path FROM characters WHERE id = ?1", {id}), avatar_before);
}

// The URL's form is checked first, then the Base64, then the picture itself, and each stage has
// its own message. The declared image type does not have to match the content, but it must be an
// image type, and the "data:" prefix is case-sensitive.
TEST(CharacterImage, DataUrlsAreCheckedThenDecodedByContent) {
  TempDir data, files;
  const std::string source = files.path() + "/c.png";
  write_bytes(source, card_png(v2_card("Url")));
  const std::string id = import_file(data, source);
  // A payload whose Base64 needs padding.
  png::Bytes pic;
  // Base64 turns 3 bytes into 4 characters and pads only when the length is not a multiple of 3;
  // 100 bytes, for example, leave 1 over and end in "==". The loop widens the picture until
  // padding is needed, since otherwise the padded and unpadded cases below would be the same
  // string.
  for (std::uint32_t w = 10;; ++w) {
    pic = picture_png(w, 10);
    if (pic.size() % 3 != 0) break;
  }
  const std::string padded = b64(pic);
  std::string unpadded = padded;
  while (unpadded.back() == '=') unpadded.pop_back();
  auto huge = picture_png(1, 1);
  // Two big-endian 32-bit values, 0x4E20 = 20000 each. They go to offset 16, after the 8-byte
  // signature and the header chunk's length and type, so the tiny picture claims to be 20000 by
  // 20000.
  const std::uint8_t dims[8] = {0, 0, 0x4e, 0x20, 0, 0, 0x4e, 0x20};
  std::copy(dims, dims + 8, huge.begin() + 16);

  struct Case {
    std::string url;
    const char* expected_error;  // nullptr = accepted
  } cases[] = {
      {"data:image/png;base64," + padded, nullptr},
      {"data:image/jpeg;base64," + padded, nullptr},  // the content decides
      {"data:image/png;base64," + unpadded, "Не удалось декодировать изображение"},
      {"data:image/png;base64, " + padded, "Не удалось декодировать изображение"},
      {"data:text/plain;base64," + padded, "Ожидается изображение в data URL"},
      {"DATA:image/png;base64," + padded, "Ожидается изображение в data URL"},
      {"data:image", "Ожидается изображение в data URL"},
      {"data:image/png;base64", "Повреждённый data URL"},
      {"data:image/png;base64," + base64::encode("plain text"),
       "Не удалось открыть изображение. Поддерживаются PNG, JPEG и WebP."},
      {"data:image/png;base64," + b64(huge), "Не удалось открыть изображение. Поддерживаются PNG, JPEG и WebP."},
  };
  std::vector<std::string> lines;
  // One call per case in table order, so that answer i belongs to case i.
  for (const auto& c : cases) lines.push_back(call("replace_character_image_data", {{"id", id}, {"dataUrl", c.url}}));
  // Taken before the run. Accepted pictures overwrite the character's two existing files, so the
  // list of names must be the same afterwards.
  const auto files_before = avatar_files(data.path());
  // Uses a URL that is accepted for a known id, so the only thing wrong with this call is the id.
  // It goes last, where a.back() finds it.
  lines.push_back(call("replace_character_image_data", {{"id", "nope"}, {"dataUrl", cases[0].url}}));
  auto a = answers(run_invoke(data.path(), lines, kArgs));
  ASSERT_EQ(a.size(), std::size(cases) + 1);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    if (cases[i].expected_error == nullptr) {
      EXPECT_TRUE(a[i]["ok"].is_null()) << i << ": " << a[i];
    } else {
      EXPECT_EQ(a[i]["err"], cases[i].expected_error) << i;
    }
  }
  EXPECT_EQ(a.back()["err"], "Персонаж не найден");
  // No file for the unknown id, no temporary file left.
  EXPECT_EQ(avatar_files(data.path()), files_before);
  // The last accepted picture is stored, pixel for pixel.
  const auto stored = image::decode(read_bytes(data.path() + "/avatars/" + id + ".png"));
  const auto sent = image::decode(pic);
  // Both decodes must have succeeded before the lines below dereference them.
  ASSERT_TRUE(stored && sent);
  EXPECT_EQ(stored->channels, sent->channels);
  // Pixels are compared rather than file bytes, because the stored PNG is written anew and also
  // holds the cards.
  EXPECT_EQ(stored->pixels, sent->pixels);
}

// Exports one card under several language choices and checks that the chosen text reaches both
// card versions, while the picture data and the stored file stay as they were.
TEST(CharacterImage, ExportWritesBothCardsWithTheChosenLanguage) {
  TempDir data, files, out;
  const std::string source = files.path() + "/c.png";
  write_bytes(source, card_png(v2_card("Exported"), "chara", picture_png(40, 30)));
  const std::string flat_source = files.path() + "/flat.png";
  write_bytes(flat_source, card_png(v1_card("Flat")));
  const std::string id = import_file(data, source);
  const std::string flat_id = import_file(data, flat_source);
  // English becomes the language of an export that names none.
  sql(data.path(), "INSERT INTO settings (key, value) VALUES ('app', '{\"targetLang\":\"en\"}')");
  // Two real translations and one of spaces only; the blank one must not replace the card's first
  // message.
  for (const auto& [path, text] : std::vector<std::pair<std::string, std::string>>{
           {"description", "English description"}, {"first_mes", "   "}, {"name", "English name"}}) {
    sql(data.path(),
        "INSERT INTO translations (character_id, lang, field_path, text, model, updated_at) "
        "VALUES (?1, 'en', ?2, ?3, 'm', 't')",
        {id, path, text});
  }
  const std::string d_default = out.path() + "/default.png";
  const std::string d_original = out.path() + "/original.png";
  const std::string d_german = out.path() + "/german.png";
  const std::string d_flat = out.path() + "/flat.png";
  write_bytes(d_original, {1, 2, 3});  // replaced
  // No lang uses the English target, "original" uses the card's text, and "de" has no translations
  // and so falls back to the card's text. The last call fails but names the German file as its
  // destination; that file is read back below, so the refusal must leave it intact.
  auto a = answers(run_invoke(data.path(),
                              {call("export_character", {{"id", id}, {"dest", d_default}}),
                               call("export_character", {{"id", id}, {"lang", "original"}, {"dest", d_original}}),
                               call("export_character", {{"id", id}, {"lang", "de"}, {"dest", d_german}}),
                               call("export_character", {{"id", flat_id}, {"lang", " "}, {"dest", d_flat}}),
                               call("export_character", {{"id", id}, {"dest", out.path() + "/no/such/dir/x.png"}}),
                               call("export_character", {{"id", "nope"}, {"dest", d_german}})},
                              kArgs));
  ASSERT_EQ(a.size(), 6u);
  EXPECT_EQ(a[0]["ok"], d_default);
  EXPECT_EQ(a[4]["err"], "Не удалось записать файл: No such file or directory");
  EXPECT_EQ(a[5]["err"], "Персонаж не найден");

  struct Case {
    std::string file;
    const char* description;
    const char* name;
  } cases[] = {{d_default, "English description", "English name"},
               {d_original, "A V2 card.", "Exported"},
               {d_german, "A V2 card.", "Exported"}};
  // Read after the exports; it serves as the reference both for the exported picture data and for
  // the check that the stored file is unchanged.
  const auto stored = read_bytes(data.path() + "/avatars/" + id + ".png");
  for (const auto& c : cases) {
    const auto bytes = read_bytes(c.file);
    const auto cards = card_chunks(bytes);
    // Stops here if a card is missing, because the lines below index both.
    ASSERT_EQ(cards.size(), 2u) << c.file;
    EXPECT_EQ(cards[0].first, "ccv3");
    EXPECT_EQ(cards[0].second["spec"], "chara_card_v3");
    EXPECT_EQ(cards[1].first, "chara");
    EXPECT_EQ(cards[1].second["spec"], "chara_card_v2");
    for (const auto& [_, card] : cards) {
      EXPECT_EQ(card["data"]["description"], c.description) << c.file;
      EXPECT_EQ(card["data"]["name"], c.name) << c.file;
      EXPECT_EQ(card["data"]["first_mes"], "Hi there.") << c.file;  // a blank translation changes nothing
      EXPECT_EQ(card["data"]["extensions"]["keep"], "me") << c.file;
    }
    // This member belongs to V3 and must be left out of the V2 copy.
    EXPECT_FALSE(cards[1].second["data"].contains("group_only_greetings"));
    // The compressed picture data is carried over byte for byte, so an export neither re-encodes
    // the picture nor loses quality.
    EXPECT_EQ(idat_of(bytes), idat_of(stored)) << c.file;
  }
  // Other tools read the export: every CRC checks, both cards decode, and a
  // SillyTavern-compatible reader picks the V3 card.
  if (card_reader_available() || std::getenv("VENNIC_REQUIRE_INTEROP")) {
    // Set in the environment, the variable forces this part even when the reader is not available,
    // so a missing reader then fails the test instead of being passed over.
    const auto read = read_with_community_reader({d_default, d_flat});
    ASSERT_EQ(read.size(), 2u);
    for (const auto& r : read) {
      EXPECT_FALSE(r.contains("error")) << r;
      EXPECT_EQ(r["types"][0], "IHDR") << r;
      ASSERT_EQ(r["chunks"].size(), 2u) << r;
      EXPECT_EQ(r["chunks"][0][0], "ccv3");
      EXPECT_EQ(r["chunks"][1][0], "chara");
      // Both chunks are present, and the reader's own choice between them has to be the V3 card.
      EXPECT_EQ(r["card"]["spec"], "chara_card_v3") << r;
    }
    EXPECT_EQ(read[0]["card"]["data"]["description"], "English description");
    // The flat card had its name at the top level; the export puts it under "data", where a V3
    // reader looks for it.
    EXPECT_EQ(read[1]["card"]["data"]["name"], "Flat");
  }

  // The stored card is untouched, and a flat card comes back as a V3 card.
  EXPECT_EQ(read_bytes(data.path() + "/avatars/" + id + ".png"), stored);
  a = answers(run_invoke(data.path(), {call("import_cards", {{"paths", {d_flat}}})}, kArgs));
  // The export is not the file the flat card was imported from, so it comes in as a new character
  // even though the name is the same.
  EXPECT_EQ(a[0]["ok"][0]["duplicate"], false);
  EXPECT_EQ(a[0]["ok"][0]["character"]["specVersion"], "V3");
  EXPECT_EQ(a[0]["ok"][0]["character"]["name"], "Flat");
}

}  // namespace
}  // namespace vennic::testing
