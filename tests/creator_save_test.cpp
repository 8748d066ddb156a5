// Saving a generated character through vennic-invoke: the library entry,
// the card PNG as other card tools read it, duplicates, every refusal, and
// no temporary card file left behind; plus the start-up sweep of leftovers.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "card_reader.h"
#include "creator/save.h"
#include "db/db.h"
#include "image/image.h"
#include "invoke.h"
#include "models/base64.h"
#include "png_builder.h"

namespace vennic::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// vennic-invoke with the in-memory secret store (no session bus needed).
InvokeResult invoke(const std::string& dir, const std::vector<std::string>& calls) {
  return run_invoke(dir, calls, {"--memory-secrets"});
}

// The picture depends only on its size, so equal sizes give equal pixels on each run. Values run
// in steps of 7 and wrap at 251: byte 35 is 245, byte 36 is 252 % 251 = 1.
std::string jpeg_data_url(std::uint32_t w, std::uint32_t h) {
  image::Image img{w, h, 3, image::Bytes(static_cast<std::size_t>(w) * h * 3)};
  for (std::size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = static_cast<std::uint8_t>((i * 7) % 251);
  auto jpeg = image::encode_jpeg(img, 85);
  EXPECT_TRUE(jpeg);
  return "data:image/jpeg;base64," + base64::encode(std::string(jpeg->begin(), jpeg->end()));
}

// Untidy on purpose: texts with outer spaces, blank entries in both lists, and five alternate
// greetings of which one is blank. What should remain of them is spelled out in the expected card
// below.
json request(std::string image) {
  return {{"name", " Ника "},
          {"age", 25},
          {"nsfw", true},
          {"gender", "female"},
          {"image", std::move(image)},
          {"description", "  Рыжая бариста.  "},
          {"personality", " Смешливая "},
          {"scenario", "Ночная смена"},
          {"firstMes", "  *Улыбается.*  "},
          {"alternateGreetings", {"Второе", " ", "Третье", "Четвёртое", "Пятое"}},
          {"tags", {"a", "", "b", "c", "d", "e", "f", " ", "g", "h", "i", "j", "k", "l"}}};
}

// Matches by prefix alone, whatever the extension. The iterator throws when the avatars directory
// does not exist, so this is called only after a run on that directory.
std::vector<std::string> temp_cards(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir + "/avatars"))
    if (e.path().filename().string().starts_with(".creator-")) out.push_back(e.path().string());
  return out;
}

// Joining the names in order lets one string comparison check both which events came and how many.
std::string events_of(const InvokeResult& r) {
  std::string out;
  for (const auto& l : r.lines)
    if (l.contains("event")) out += l["event"].get<std::string>() + ";";
  return out;
}

TEST(CreatorSave, GeneratedCharacterEntersTheLibraryAsARealCard) {
  TempDir dir;
  // The one request object is sent twice, so the second save brings identical content and must be
  // recognised as a duplicate.
  const json req = request(jpeg_data_url(768, 1024));
  const auto r = invoke(dir.path(), {call("save_generated_character", {{"request", req}}),
                                     call("save_generated_character", {{"request", req}})});
  ASSERT_EQ(r.exit_code, 0) << r.raw;
  const auto a = answers(r);
  ASSERT_EQ(a.size(), 2u) << r.raw;
  ASSERT_TRUE(a[0].contains("ok")) << r.raw;
  const json summary = a[0]["ok"];
  EXPECT_EQ(summary["name"], "Ника");
  EXPECT_EQ(summary["nsfw"], true);
  EXPECT_EQ(summary["specVersion"], "V3");
  // Four is the first message plus three alternates.
  EXPECT_EQ(summary["greetingCount"], 4);
  EXPECT_EQ(a[1]["ok"]["id"], summary["id"]);  // the same bytes: a duplicate, answered as the character
  // The duplicate raises the event too, so there are two of them for one character.
  EXPECT_EQ(events_of(r), "characters:changed;characters:changed;");
  EXPECT_TRUE(temp_cards(dir.path()).empty());

  const std::string png_path = dir.path() + "/avatars/" + summary["id"].get<std::string>() + ".png";
  std::ifstream in(png_path, std::ios::binary);
  const png::Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(file.empty());
  // The picture went in as a JPEG and is read back from a PNG; its width and height must be
  // unchanged.
  const auto size = image::read_size(file);
  ASSERT_TRUE(size);
  EXPECT_EQ(*size, (image::Size{768, 1024}));

  // The file carries the card twice, the V3 form before the V2 form, and the order is checked as
  // well.
  const auto chunks = card_chunks(file);
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[0].first, "ccv3");
  EXPECT_EQ(chunks[1].first, "chara");
  // The twelve non-blank tags in their given order, then "NSFW", which the request does not list
  // and which the save adds for nsfw = true.
  const json tags = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "NSFW"};
  // Blank greetings are dropped before the list is cut to three: cutting first would have kept " "
  // as one of the three and lost "Четвёртое". The gender and age lines are put in front of the
  // trimmed description, and both values also go into the system prompt.
  const json v3 = {
      {"data",
       {{"alternate_greetings", {"Второе", "Третье", "Четвёртое"}},
        {"character_version", "1.0"},
        {"creator", "Vennic"},
        {"creator_notes", "Создано в Vennic"},
        {"description", "Пол: женщина.\nВозраст: 25.\n\nРыжая бариста."},
        {"extensions", json::object()},
        {"first_mes", "*Улыбается.*"},
        {"group_only_greetings", json::array()},
        {"mes_example", ""},
        {"name", "Ника"},
        {"personality", "Смешливая"},
        {"post_history_instructions", ""},
        {"scenario", "Ночная смена"},
        {"system_prompt", "Ты — Ника, женщина, тебе 25 лет. Оставайся в роли и никогда не упоминай, что ты ИИ."},
        {"tags", tags}}},
      {"spec", "chara_card_v3"},
      {"spec_version", "3.0"}};
  EXPECT_EQ(chunks[0].second, v3);
  // The V2 card is derived from the V3 one, so the two can differ only in the spec name, the
  // version and the missing group_only_greetings.
  json v2 = v3;
  v2["spec"] = "chara_card_v2";
  v2["spec_version"] = "2.0";
  v2["data"].erase("group_only_greetings");
  EXPECT_EQ(chunks[1].second, v2);

  // The outside reader is optional, and without it this check is skipped rather than failed. Given
  // a file with both forms, it must return the V3 card.
  if (card_reader_available()) {
    const auto read = read_with_community_reader({png_path});
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0]["card"], v3) << read[0].dump();
  }
}

TEST(CreatorSave, RefusalsLeaveNothingBehind) {
  TempDir dir;
  // A picture whose Base64 ends in padding, so that leaving it out is a fault.
  std::string good;
  // Base64 ends in '=' only when the number of bytes is not a multiple of three, and the size of a
  // JPEG can't be chosen directly. So widths from 8 up are tried until one gives padding.
  for (std::uint32_t w = 8; !good.ends_with('=') && w < 64; ++w) good = jpeg_data_url(w, 8);
  const std::string b64 = good.substr(good.find(',') + 1);
  std::vector<std::uint8_t> ihdr = {0, 0, 0x4e, 0x20, 0, 0, 0x4e, 0x20, 8, 2, 0, 0, 0};  // 20000 x 20000
  // A tiny file whose header claims 400 million pixels; it must be refused as a picture that can't
  // be opened.
  const auto huge_png = make_png({png::Chunk{type_of("IHDR"), ihdr}, idat_chunk(), iend_chunk()});
  struct Case {
    json changes;
    std::string want_prefix;
  };
  std::string unpadded = b64;
  while (unpadded.ends_with('=')) unpadded.pop_back();
  // If no width had given padding, stripping would change nothing and the case below would send a
  // perfectly valid picture.
  ASSERT_NE(unpadded, b64) << "the fixture needs padding";
  // Only prefixes are compared, as the rest is the decoder's own reason. The first case has two
  // faults and expects the name's message, so the name is checked before the picture. Broken
  // Base64 says "прочитать", while bytes that are no usable picture say "открыть". The long string
  // has 67108865 characters, which is not valid Base64, yet expects "открыть": its length is
  // judged before decoding. In the last case nsfw is false, but the tag alone makes the content
  // adult.
  const std::vector<Case> cases = {
      {{{"name", "   "}, {"image", "!!"}}, "Имя персонажа не может быть пустым"},
      {{{"image", "data:image/jpeg;base64," + unpadded}}, "Не удалось прочитать изображение: "},
      {{{"image", b64.substr(0, 8) + "\n" + b64.substr(8)}}, "Не удалось прочитать изображение: "},
      {{{"image", "data:image/jpeg;base64,%%%%"}}, "Не удалось прочитать изображение: "},
      {{{"image", "data:image/png;base64,AAAA"}}, "Не удалось открыть изображение: "},
      {{{"image", base64::encode(std::string(huge_png.begin(), huge_png.end()))}}, "Не удалось открыть изображение: "},
      {{{"image", std::string(64u * 1024u * 1024u + 1, 'A')}}, "Не удалось открыть изображение: "},
      {{{"firstMes", " \n "}}, "Первое сообщение не может быть пустым"},
      {{{"age", 17}}, "Персонаж для взрослого контента должен быть не младше 18 лет."},
      {{{"age", 16}, {"nsfw", false}, {"tags", {"NSFW-контент"}}},
       "Персонаж для взрослого контента должен быть не младше 18 лет."},
  };
  std::vector<std::string> lines;
  // Each case starts from the valid request and replaces only its own keys, so nothing else can
  // cause the refusal.
  for (const auto& c : cases) {
    json req = request(good);
    for (const auto& [k, v] : c.changes.items()) req[k] = v;
    lines.push_back(call("save_generated_character", {{"request", req}}));
  }
  // The counterpart to the last two cases: with nsfw off and an ordinary tag the age limit does
  // not apply, and this save succeeds.
  json young_sfw = request(good);
  young_sfw["age"] = 12;
  young_sfw["nsfw"] = false;
  young_sfw["tags"] = {"школа"};
  lines.push_back(call("save_generated_character", {{"request", young_sfw}}));
  // Only a name is given, so the request fails while it is being read, and the message names the
  // first field found missing.
  lines.push_back(call("save_generated_character", {{"request", {{"name", "x"}}}}));

  const auto r = invoke(dir.path(), lines);
  ASSERT_EQ(r.exit_code, 0) << r.raw.substr(0, 2000);
  const auto a = answers(r);
  ASSERT_EQ(a.size(), cases.size() + 2);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    ASSERT_TRUE(a[i].contains("err")) << i << " " << a[i].dump().substr(0, 300);
    EXPECT_TRUE(a[i]["err"].get<std::string>().starts_with(cases[i].want_prefix))
        << i << " " << a[i]["err"].get<std::string>().substr(0, 300);
  }
  EXPECT_TRUE(a[cases.size()].contains("ok")) << a[cases.size()].dump().substr(0, 300);
  EXPECT_EQ(a[cases.size() + 1]["err"],
            "invalid args `request` for command `save_generated_character`: missing field `age`");
  // One event for the one successful save: a refusal must not announce a change.
  EXPECT_EQ(events_of(r), "characters:changed;");
  EXPECT_TRUE(temp_cards(dir.path()).empty());
}

TEST(CreatorSave, StartUpSweepsOnlyStaleTemporaryCards) {
  TempDir dir;
  const fs::path avatars = fs::path(dir.path()) / "avatars";
  fs::create_directories(avatars);
  // One file for each condition of the sweep: only .creator-old.png has the prefix, the .png
  // extension and the age. Each of the others lacks exactly one of them.
  for (const char* name : {".creator-old.png", ".creator-new.png", "old.png", ".creator-old.txt"})
    std::ofstream(avatars / name) << "x";
  // The same time is used for setting the ages and for both sweeps, so the old files are exactly
  // 25 hours old however slowly the test runs.
  const auto now = fs::file_time_type::clock::now();
  for (const char* name : {".creator-old.png", "old.png", ".creator-old.txt"})
    fs::last_write_time(avatars / name, now - std::chrono::hours(25));
  EXPECT_EQ(creator::sweep_temporary_cards(avatars.string(), now), 1u);
  EXPECT_FALSE(fs::exists(avatars / ".creator-old.png"));
  EXPECT_TRUE(fs::exists(avatars / ".creator-new.png"));
  EXPECT_TRUE(fs::exists(avatars / "old.png"));
  EXPECT_TRUE(fs::exists(avatars / ".creator-old.txt"));
  // A directory that does not exist counts as nothing to sweep and is not an error.
  EXPECT_EQ(creator::sweep_temporary_cards((avatars / "missing").string(), now), 0u);
}

}  // namespace
}  // namespace vennic::testing
