#include "png/png.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "models/base64.h"
#include "png_builder.h"

namespace vennic::png {
namespace {

using json::Json;
using testing::bytes_of;
using testing::idat_chunk;
using testing::iend_chunk;
using testing::ihdr_chunk;
using testing::itxt_chunk;
using testing::make_png;
using testing::text_chunk;
using testing::type_of;
using testing::ztxt_chunk;

const Bytes kSig{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

std::string type_name(const Chunk& c) { return std::string(c.type.begin(), c.type.end()); }

std::vector<std::string> type_names(ByteView file) {
  std::vector<std::string> out;
  auto chunks = read_chunks(file);
  if (!chunks) return {"error: " + chunks.error()};
  for (const auto& c : *chunks) out.push_back(type_name(c));
  return out;
}

// Every chunk of the file carries the CRC that the PNG standard asks for.
bool all_crcs_valid(ByteView file) {
  std::size_t p = 8;
  while (p + 12 <= file.size()) {
    const std::uint32_t len = (file[p] << 24) | (file[p + 1] << 16) | (file[p + 2] << 8) | file[p + 3];
    const uLong crc = crc32(0, file.data() + p + 4, 4 + len);
    const std::size_t at = p + 8 + len;
    const std::uint32_t stored = (file[at] << 24) | (file[at + 1] << 16) | (file[at + 2] << 8) | file[at + 3];
    if (stored != crc) return false;
    p = at + 4;
  }
  return p == file.size();
}

TEST(PngChunks, ReadsStructureAndToleratesWhatTheFormatAllows) {
  const Bytes good = make_png({ihdr_chunk(), idat_chunk(), iend_chunk()});
  Bytes bad_crc = good;
  bad_crc[8 + 8 + 13] ^= 0xFF;  // first byte of IHDR's CRC
  Bytes trailing = good;
  for (const char c : std::string("garbage after the end")) trailing.push_back(static_cast<std::uint8_t>(c));
  Bytes no_iend = make_png({ihdr_chunk(), idat_chunk()});
  Bytes stray_tail = no_iend;
  for (int i = 0; i < 11; ++i) stray_tail.push_back(0);
  Bytes one_past_end = make_png({ihdr_chunk(), idat_chunk()});
  one_past_end.resize(one_past_end.size() - 1);  // the last CRC lacks one byte

  struct Case {
    const char* what;
    Bytes file;
    std::vector<std::string> types;
  } cases[] = {
      {"empty", {}, {"error: Это не PNG-файл"}},
      {"seven signature bytes", Bytes(kSig.begin(), kSig.begin() + 7), {"error: Это не PNG-файл"}},
      {"wrong signature", Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\r', 0, 0, 0, 0}, {"error: Это не PNG-файл"}},
      {"signature only", kSig, {}},
      {"signature + 11 bytes",
       [] {
         Bytes b = kSig;
         b.resize(19, 0xEE);
         return b;
       }(),
       {}},
      {"ordinary file", good, {"IHDR", "IDAT", "IEND"}},
      {"wrong CRC is read like any other", bad_crc, {"IHDR", "IDAT", "IEND"}},
      {"bytes after IEND ignored", trailing, {"IHDR", "IDAT", "IEND"}},
      {"no IEND, ends cleanly", no_iend, {"IHDR", "IDAT"}},
      {"stray tail of 11 bytes ignored", stray_tail, {"IHDR", "IDAT"}},
      {"last chunk one byte short", one_past_end, {"error: Повреждённый PNG: чанк выходит за границы файла"}},
      {"length near 2^32",
       [] {
         Bytes b = kSig;
         for (auto x : {0xFF, 0xFF, 0xFF, 0xF8}) b.push_back(x);
         for (char c : std::string("tEXt00000000")) b.push_back(c);
         return b;
       }(),
       {"error: Повреждённый PNG: чанк выходит за границы файла"}},
  };
  for (const auto& c : cases) EXPECT_EQ(type_names(c.file), c.types) << c.what;
}

TEST(PngChunks, WriteChunkUsesThePngCrc) {
  Bytes out;
  write_chunk(out, kTypeIend, {});
  // The IEND chunk every PNG ends with.
  EXPECT_EQ(out, (Bytes{0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82}));
}

TEST(PngChunks, SplitNulKeepsEverythingAfterTheFirstNul) {
  const Bytes input = bytes_of(std::string("key\xff\0a\0b", 8));
  auto s = split_nul(input);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->keyword, "key\xEF\xBF\xBD");
  EXPECT_EQ(std::string(s->rest.begin(), s->rest.end()), std::string("a\0b", 3));
  EXPECT_FALSE(split_nul(bytes_of("no nul here")));
  const Bytes keyword_only = bytes_of(std::string("k\0", 2));
  auto empty_rest = split_nul(keyword_only);
  ASSERT_TRUE(empty_rest);
  EXPECT_TRUE(empty_rest->rest.empty());
}

TEST(PngChunks, ChunkTextByType) {
  const std::string invalid = "caf\xE9";  // Latin-1 é: not UTF-8
  auto raw = [](std::string_view type, std::string data) { return Chunk{type_of(type), bytes_of(data)}; };
  const Bytes full_z = ztxt_chunk("chara", "hello world").data;
  const std::string truncated_z(full_z.begin(), full_z.end() - 4);  // Adler-32 trailer missing
  struct Case {
    const char* what;
    Chunk chunk;
    std::optional<std::string> text;
  } cases[] = {
      {"tEXt", text_chunk("chara", "abc"), "abc"},
      {"tEXt empty text", text_chunk("chara", ""), ""},
      {"tEXt without NUL", raw("tEXt", "charaabc"), std::nullopt},
      {"tEXt invalid UTF-8 replaced", text_chunk("chara", invalid), "caf\xEF\xBF\xBD"},
      {"tEXt character cut short is one U+FFFD",
       text_chunk("chara",
                  "a\xE2\x82"
                  "b"),
       "a\xEF\xBF\xBD"
       "b"},
      {"tEXt keeps a second NUL", text_chunk("chara", std::string("a\0b", 3)), std::string("a\0b", 3)},
      {"zTXt", ztxt_chunk("chara", "compressed text"), "compressed text"},
      {"zTXt empty rest", raw("zTXt", std::string("chara\0", 6)), std::nullopt},
      {"zTXt only the method byte", raw("zTXt", std::string("chara\0\0", 7)), std::nullopt},
      {"zTXt inflating to invalid UTF-8", ztxt_chunk("chara", invalid), std::nullopt},
      {"zTXt broken stream", raw("zTXt", std::string("chara\0\0not zlib", 15)), std::nullopt},
      {"zTXt stream cut short", raw("zTXt", truncated_z), std::nullopt},
      {"iTXt compressed", itxt_chunk("chara", "inflated", true), "inflated"},
      {"iTXt plain", itxt_chunk("chara", "plain", false), "plain"},
      {"iTXt flag 2 is not inflated", raw("iTXt", std::string("chara\0\2\0\0\0plain", 15)), "plain"},
      {"iTXt plain invalid UTF-8 replaced", itxt_chunk("chara", invalid, false), "caf\xEF\xBF\xBD"},
      {"iTXt compressed invalid UTF-8", itxt_chunk("chara", invalid, true), std::nullopt},
      {"iTXt one byte after keyword", raw("iTXt", std::string("chara\0\1", 7)), std::nullopt},
      {"iTXt no language NUL", raw("iTXt", std::string("chara\0\0\0en", 10)), std::nullopt},
      {"iTXt no translated-keyword NUL", raw("iTXt", std::string("chara\0\0\0en\0Chara", 16)), std::nullopt},
      {"iTXt empty text", raw("iTXt", std::string("chara\0\0\0\0\0", 10)), ""},
      {"other type", raw("teXt", std::string("chara\0abc", 9)), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(chunk_text(c.chunk), c.text) << c.what;
}

TEST(PngChunks, InflationStopsAtTheCap) {
  // A few kilobytes of zlib that claim more than the cap give nothing; the
  // cap itself is still allowed.
  const std::string at_cap(kMaxInflatedBytes, 'a');
  const std::string z = testing::zlib_compress(at_cap, 1);
  ASSERT_LT(z.size(), 1u << 20);
  auto ok = zlib_to_string(bytes_of(z));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->size(), kMaxInflatedBytes);

  const std::string over = testing::zlib_compress(at_cap + "b", 1);
  EXPECT_FALSE(zlib_to_string(bytes_of(over)));
  EXPECT_FALSE(chunk_text(Chunk{kTypeZtxt, bytes_of(std::string("chara\0\0", 7) + over)}));
}

TEST(PngChunks, OneBudgetCoversEveryCompressedChunkOfAFile) {
  // Every inflated byte is charged, decodable or not; a chunk that would
  // pass what is left yields nothing and spends the rest, after which even
  // a tiny chunk yields nothing. Uncompressed text is never charged.
  const auto ztxt = [](std::string_view text) {
    return Chunk{kTypeZtxt, bytes_of(std::string("ccv3\0\0", 6) + testing::zlib_compress(text))};
  };
  const auto compressed_itxt = itxt_chunk("chara", std::string(300, 'i'), true);
  std::string broken = testing::zlib_compress(std::string(200, 'x'));
  broken.resize(broken.size() - 4);  // no Adler-32 trailer: what it inflated still counts

  InflateBudget budget{1000};
  EXPECT_EQ(chunk_text(ztxt(std::string(400, 'a')), budget), std::string(400, 'a'));
  EXPECT_EQ(budget.remaining, 600u);
  EXPECT_FALSE(chunk_text(Chunk{kTypeZtxt, bytes_of(std::string("ccv3\0\0", 6) + broken)}, budget));
  EXPECT_EQ(budget.remaining, 400u);
  EXPECT_EQ(chunk_text(compressed_itxt, budget), std::string(300, 'i'));
  EXPECT_EQ(chunk_text(text_chunk("chara", std::string(5000, 't')), budget), std::string(5000, 't'));
  EXPECT_EQ(budget.remaining, 100u);
  EXPECT_FALSE(chunk_text(ztxt(std::string(101, 'b')), budget));
  EXPECT_EQ(budget.remaining, 0u);
  EXPECT_FALSE(chunk_text(ztxt("c"), budget));
  EXPECT_FALSE(zlib_to_string(bytes_of(testing::zlib_compress("")), budget));
  // Without a shared budget each chunk has a whole one.
  EXPECT_EQ(chunk_text(ztxt("c")), "c");
}

TEST(PngChunks, Base64JsonVariants) {
  const std::string card = R"({"data":{"name":"Ёлка ~~~???>>>"},"spec":"chara_card_v2"})";
  const std::string std_padded = base64::encode(card);
  ASSERT_NE(std_padded.find('='), std::string::npos);
  ASSERT_NE(std_padded.find_first_of("+/"), std::string::npos) << "fixture must exercise the alphabet";
  std::string unpadded = std_padded.substr(0, std_padded.find('='));
  auto url = [](std::string s) {
    for (auto& c : s) c = c == '+' ? '-' : c == '/' ? '_' : c;
    return s;
  };
  std::string wrapped;  // 76-column lines with CR LF, as mail-style encoders write
  for (std::size_t i = 0; i < std_padded.size(); i += 76) wrapped += std_padded.substr(i, 76) + "\r\n";
  std::string spaced;
  for (std::size_t i = 0; i < std_padded.size(); ++i)
    spaced += (i % 10 == 5 ? "\t \xC2\xA0\xE3\x80\x80" : "") + std::string(1, std_padded[i]);
  const std::string twice = base64::encode(std_padded);
  const std::string thrice = base64::encode(twice);
  // "eyJhIjoxfQ==" is {"a":1}; a Q in place of the final character would
  // leave non-zero unused bits.
  const Json expected = *json::parse_strict(card);

  struct Case {
    const char* what;
    std::string text;
    std::optional<Json> value;
  } cases[] = {
      {"standard padded", std_padded, expected},
      {"standard unpadded", unpadded, expected},
      {"URL-safe padded", url(std_padded), expected},
      {"URL-safe unpadded", url(unpadded), expected},
      {"wrapped in CR LF lines", wrapped, expected},
      {"spaces, tabs, NBSP and ideographic space inside", " \n" + spaced + "\u2028", expected},
      {"encoded twice", twice, expected},
      {"encoded twice with surrounding space", "  " + twice + "\n", expected},
      {"encoded three times", thrice, std::nullopt},
      {"one = too many", "eyJhIjoxfQ===", std::nullopt},
      {"one = too few", "eyJhIjoxfQ=", std::nullopt},
      {"= inside", "eyJh=IjoxfQ==", std::nullopt},
      {"non-zero unused bits", "eyJhIjoxfR==", std::nullopt},
      {"mixed alphabets", "eyJhIjoxfQ-/", std::nullopt},
      {"bare string", base64::encode(R"("just text")"), Json("just text")},
      {"bare number", base64::encode(" 42 "), Json(42)},
      {"invalid UTF-8 inside a string is replaced", base64::encode("\"a\xff\""), Json("a\xEF\xBF\xBD")},
      {"not JSON", base64::encode("hello"), std::nullopt},
      {"trailing garbage after JSON", base64::encode(R"({"a":1} x)"), std::nullopt},
      {"byte-order mark before JSON", base64::encode("\xEF\xBB\xBF{\"a\":1}"), std::nullopt},
      {"byte-order mark inside the second layer", base64::encode(base64::encode("\xEF\xBB\xBF{\"a\":1}")),
       std::nullopt},
      // As other card tools read them: the last of a repeated key wins, at
      // any depth and in the unwrapped second layer too.
      {"repeated key", base64::encode(R"({"a":1,"a":2})"), Json{{"a", 2}}},
      {"repeated key nested", base64::encode(R"({"data":{"name":"A","x":[],"name":"B"}})"),
       Json{{"data", {{"name", "B"}, {"x", Json::array()}}}}},
      {"repeated key encoded twice", base64::encode(base64::encode(R"({"a":1,"a":{"b":2}})")), Json{{"a", {{"b", 2}}}}},
      {"nesting past 128", base64::encode(std::string(129, '[') + std::string(129, ']')), std::nullopt},
      {"empty", "", std::nullopt},
      {"not Base64", "%%%", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(b64_json(c.text), c.value) << c.what << ": " << c.text;
}

Bytes chunk_data(const Chunk& c) { return c.data; }

TEST(PngEmbed, ReplacesEveryCardChunkWithOneFreshPairAfterIhdr) {
  const Json old_card = Json{{"name", "old"}};
  const std::string old_b64 = base64::encode(old_card.dump());
  Chunk bad_crc_chunk{type_of("tIME"), {7, 0xE8, 1, 1, 0, 0, 0}};
  Chunk no_nul{kTypeText, bytes_of("charaWithoutNul")};
  Bytes input = make_png({ihdr_chunk(), text_chunk("chara", old_b64), ztxt_chunk("ccv3", old_b64),
                          text_chunk("Chara", old_b64), text_chunk("Comment", "made by hand"), no_nul, bad_crc_chunk,
                          idat_chunk(), itxt_chunk("chara", old_b64, true), itxt_chunk("ccv3", old_b64, false),
                          text_chunk("ccv3", "not even base64"), iend_chunk()});
  // Break the CRC of tIME and add bytes after IEND.
  {
    const std::string marker = "tIME";
    auto it = std::search(input.begin(), input.end(), marker.begin(), marker.end());
    ASSERT_NE(it, input.end());
    *(it + 4 + 7) ^= 0x55;
    for (int i = 0; i < 5; ++i) input.push_back(0xAB);
  }
  const Json v3{{"spec", "chara_card_v3"}, {"data", {{"name", "Мира"}, {"nickname", "M"}}}};
  const Json v2{{"spec", "chara_card_v2"}, {"data", {{"name", "Мира"}}}};

  auto out = embed_cards(input, v3, v2);
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(type_names(*out),
            (std::vector<std::string>{"IHDR", "tEXt", "tEXt", "tEXt", "tEXt", "tEXt", "tIME", "IDAT", "IEND"}));
  EXPECT_TRUE(all_crcs_valid(*out)) << "every chunk gets a fresh CRC, the broken one included";

  auto chunks = *read_chunks(*out);
  EXPECT_EQ(split_nul(chunks[1].data)->keyword, "ccv3");
  EXPECT_EQ(split_nul(chunks[2].data)->keyword, "chara");
  EXPECT_EQ(split_nul(chunks[3].data)->keyword, "Chara") << "keyword match is exact";
  EXPECT_EQ(split_nul(chunks[4].data)->keyword, "Comment");
  EXPECT_EQ(chunk_data(chunks[5]), bytes_of("charaWithoutNul"));
  EXPECT_EQ(chunks[6].data, bad_crc_chunk.data);

  // The written text is keyword, NUL, standard padded Base64 of compact JSON.
  const std::string expected_v3 = std::string("ccv3") + '\0' + base64::encode(v3.dump());
  EXPECT_EQ(chunk_data(chunks[1]), bytes_of(expected_v3));
  EXPECT_EQ(b64_json(*chunk_text(chunks[2])), v2);
  // Ends with IEND: nothing after it is copied.
  EXPECT_EQ(Bytes(out->end() - 12, out->end()), (Bytes{0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82}));

  // Embedding again is stable: the same single pair.
  auto again = embed_cards(*out, v3, v2);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *out);
}

TEST(PngEmbed, OnlyTheFirstIhdrGetsThePair) {
  auto out = embed_cards(make_png({ihdr_chunk(), ihdr_chunk(), iend_chunk()}), Json::object(), Json::object());
  ASSERT_TRUE(out);
  EXPECT_EQ(type_names(*out), (std::vector<std::string>{"IHDR", "tEXt", "tEXt", "IHDR", "IEND"}));
}

TEST(PngEmbed, Errors) {
  const Json card = Json::object();
  Bytes truncated = make_png({ihdr_chunk(), idat_chunk(), iend_chunk()});
  truncated.resize(truncated.size() - 14);
  struct Case {
    const char* what;
    Bytes file;
    Json v3;
    std::string error;
  } cases[] = {
      {"not a PNG", bytes_of("GIF89a........."), card, "Это не PNG-файл"},
      {"truncated", truncated, card, "Повреждённый PNG: чанк выходит за границы файла"},
      {"no IHDR", make_png({idat_chunk(), iend_chunk()}), card, "В PNG отсутствует IHDR"},
      {"signature only", kSig, card, "В PNG отсутствует IHDR"},
      {"card text that cannot be written", make_png({ihdr_chunk(), iend_chunk()}), Json{{"name", "bad \xff"}},
       "Не удалось сериализовать карточку: invalid UTF-8 byte at index 4: 0xFF"},
  };
  for (const auto& c : cases) {
    auto r = embed_cards(c.file, c.v3, card);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error(), c.error) << c.what;
  }
}

}  // namespace
}  // namespace vennic::png
