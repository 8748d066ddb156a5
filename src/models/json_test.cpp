#include "models/json.h"

#include <gtest/gtest.h>

#include "models/json_text.h"

namespace vennic::json {
namespace {

TEST(StrictJson, RefusesWhatWouldLoseOrCrash) {
  struct Case {
    std::string text;
    std::string error_part;
  } cases[] = {
      {R"({"a":1,"a":2})", "duplicate key `a`"},
      {R"({"x":{"b":1,"b":1}})", "duplicate key `b`"},
      {R"({"temperature":1e400})", "number out of range"},
      {"-1e999", "number out of range"},
      {std::string(129, '[') + std::string(129, ']'), "recursion limit exceeded"},
      {"{", "parse error"},
      {"\"\xff\"", "parse error"},
      {"", "parse error"},
  };
  for (const auto& c : cases) {
    auto r = parse_strict(c.text);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_NE(r.error().find(c.error_part), std::string::npos) << c.text << " -> " << r.error();
  }
}

TEST(StrictJson, AcceptsOrdinaryDocuments) {
  const std::string deep = std::string(128, '[') + std::string(128, ']');
  for (const std::string& text : {std::string(R"({"a":[1,2.5,"x",null,true],"b":{"a":1}})"), deep,
                                  std::string(" 18446744073709551615 "), std::string(R"([{"a":1},{"a":2}])")}) {
    EXPECT_TRUE(parse_strict(text).has_value()) << text;
  }
  auto big = parse_strict("18446744073709551616");  // past u64: a float, still finite
  ASSERT_TRUE(big.has_value());
  EXPECT_TRUE(big->is_number_float());
}

TEST(StrictJson, LastKeyWinsReaderDiffersOnlyInRepeatedKeys) {
  auto r = parse_last_key_wins(R"({"a":1,"b":{"c":1,"c":[2]},"a":"last"})");
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(*r, Json::parse(R"({"a":"last","b":{"c":[2]}})"));
  for (const std::string& text :
       {std::string(R"({"t":1e400,"t":1})"), std::string(129, '[') + std::string(129, ']'), std::string("{\"a\":1} x")})
    EXPECT_FALSE(parse_last_key_wins(text).has_value()) << text;
}

TEST(StrictJson, TypeReasonsReadLikeTheCommandsShowThem) {
  struct Case {
    std::string text;
    std::string reason;
  } i64_cases[] = {
      {"2.5", "invalid type: floating point `2.5`, expected i64"},
      {"1.0", "invalid type: floating point `1.0`, expected i64"},
      // Floats are written out in full, never with an exponent.
      {"1e2", "invalid type: floating point `100.0`, expected i64"},
      {"-2.5e-7", "invalid type: floating point `-0.00000025`, expected i64"},
      {"99999999999999999999", "invalid type: floating point `100000000000000000000.0`, expected i64"},
      {"12345678901234567.5", "invalid type: floating point `12345678901234568.0`, expected i64"},
      {"\"2\"", "invalid type: string \"2\", expected i64"},
      {"null", "invalid type: null, expected i64"},
      {"9223372036854775808", "invalid value: integer `9223372036854775808`, expected i64"},
      {"[]", "invalid type: sequence, expected i64"},
      {"{}", "invalid type: map, expected i64"},
      {"true", "invalid type: boolean `true`, expected i64"},
  };
  for (const auto& c : i64_cases) {
    auto r = read_i64(*parse_strict(c.text));
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error(), c.reason) << c.text;
  }
  EXPECT_EQ(read_bool(1).error(), "invalid type: integer `1`, expected a boolean");
  EXPECT_EQ(read_string(nullptr).error(), "invalid type: null, expected a string");
  EXPECT_EQ(read_u32(-1).error(), "invalid value: integer `-1`, expected u32");
  EXPECT_EQ(read_u32(4294967296LL).error(), "invalid value: integer `4294967296`, expected u32");
  EXPECT_EQ(*read_u32(4294967295LL), 4294967295u);
  EXPECT_EQ(*read_i64(*parse_strict("-9223372036854775808")), INT64_MIN);
}

TEST(StrictJson, CheckTreeRefusesDeepValues) {
  Json deep = Json::array();
  for (int i = 0; i < 130; ++i) deep = Json::array({deep});
  EXPECT_TRUE(check_tree(deep).has_value());
  EXPECT_FALSE(check_tree(Json::parse(R"({"a":[1,{"b":2}]})")).has_value());
}

TEST(AsciiJson, EscapesWhereTheAsciiTextIsSmallerAndReadsTheSame) {
  // A long ASCII field beside the names, as a thumbnail's data URL stands
  // beside them in a list.
  const std::string url = "\"data:image/jpeg;base64," + std::string(200, 'A') + "\"";
  struct Case {
    std::string text;
    std::string ascii;
  };
  const Case cases[] = {
      {R"({"ok":[{"name":"Bench"}]})", R"({"ok":[{"name":"Bench"}]})"},
      // Two-, three- and four-byte characters (a pair of escapes), beside
      // escapes already in the text, and at the text's end.
      {"{\"a\":" + url + ",\"name\":\"Алиса \\\"А\\\" é\"}",
       "{\"a\":" + url + R"(,"name":"\u0410\u043b\u0438\u0441\u0430 \"\u0410\" \u00e9"})"},
      {"[" + url + ",\"€ 😀\"]", "[" + url + R"(,"\u20ac \ud83d\ude00"])"},
      // Mostly Cyrillic (a chat's messages): smaller wide, kept.
      {R"({"text":"Тихий вечер у реки."})", R"({"text":"Тихий вечер у реки."})"},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    escape_non_ascii(text);
    EXPECT_EQ(text, c.ascii) << c.text;
    EXPECT_EQ(parse_strict(text).value(), parse_strict(c.text).value()) << c.text;
  }
  // Invalid UTF-8 stays as it came (the reader decides what it means).
  std::string broken = "[\"ok \xC3\x28\"," + url + "]";
  const std::string before = broken;
  escape_non_ascii(broken);
  EXPECT_EQ(broken, before);
}

// Items whose strings hold what the scan must not take for structure:
// commas, brackets, escaped quotes, a backslash just before a closing quote,
// escapes of every kind, characters beyond ASCII; nested arrays and
// objects; space.
std::string tricky_list(int repeats) {
  const std::string items[] = {
      R"({"id":"a","name":"Alice, \"the\" [first]","tags":["x,y","{z}"],"n":1})",
      R"({"id":"b","name":"ends in a backslash \\","deep":[[1,2],[3,[4,{"k":"]"}]]],"ok":true})",
      R"({ "id" : "c" , "name" : "\\\"quoted\\\"", "u" : "\u0410\ud83d\ude00", "v" : null , "w" : -1.5e3 })",
      R"({"id":"d","thumbnail":"data:image/jpeg;base64,AAAA","x":[],"name":"Ёлка 🎄"})",
      R"("a string item, with a comma ] and a bracket")",
      R"([1,[2,3],{"a":[4]}])",
  };
  std::string list = "[";
  for (int repeat = 0; repeat < repeats; ++repeat) {
    for (const auto& item : items) list += (list.size() == 1 ? "" : ",") + item;
  }
  return list + "]";
}

TEST(ArrayCuts, RunsReadAsTheWholeArrayWhateverTheStringsHold) {
  const std::string list = tricky_list(4);
  const Json expected = parse_strict(list).value();
  for (const std::size_t run_bytes : {std::size_t{1}, std::size_t{40}, std::size_t{300}, list.size() / 2}) {
    const auto at = array_cuts(list, run_bytes);
    ASSERT_TRUE(at.has_value()) << run_bytes;
    ASSERT_GE(at->size(), 3u);
    EXPECT_EQ(at->front(), 0u);
    EXPECT_EQ(at->back(), list.size() - 1);
    Json read = Json::array();
    for (std::size_t k = 0; k + 1 < at->size(); ++k) {
      if (k > 0) {
        EXPECT_EQ(list[(*at)[k]], ',');
        EXPECT_GE((*at)[k] - (*at)[k - 1] - 1, run_bytes);
      }
      const std::size_t from = (*at)[k] + 1;
      Json run = parse_strict("[" + list.substr(from, (*at)[k + 1] - from) + "]").value();
      EXPECT_FALSE(run.empty());
      for (auto& item : run) read.push_back(std::move(item));
    }
    EXPECT_EQ(read, expected) << run_bytes;
  }
  // One run per item when every item is a run's worth.
  EXPECT_EQ(array_cuts(list, 1)->size(), expected.size() + 1);
}

TEST(ArrayCuts, NothingToCut) {
  const std::string big(100, 'A');
  const char* const texts[] = {
      R"({"ok":["A","B","C"]})",  // not an array
      R"( ["A","B","C"])",        // not at its start
      R"([1,2,3])",               // not one run's worth in two
      R"(["A"])",                 // one item: one run
      R"(["A","B)",               // unterminated
      R"(["A","B\"])",            // its last quote escaped
  };
  for (const char* t : texts) {
    std::string text = t;
    for (std::size_t at = 0; (at = text.find('A', at)) != std::string::npos; at += big.size()) text.replace(at, 1, big);
    EXPECT_FALSE(array_cuts(text, 50).has_value()) << t;
  }
}

// The value read the way the web process reads an answer's pieces: each
// text escaped to ASCII as the window writes it and followed by a NUL; the
// first the answer itself, every other one a run appended to the array
// `key` names.
Json read_pieces(const std::vector<AnswerPiece>& pieces, const std::string& key) {
  std::optional<Json> whole;
  for (const AnswerPiece& piece : pieces) {
    EXPECT_FALSE(piece.texts.empty());
    std::size_t size = 0;
    for (const auto& parts : piece.texts) {
      std::string text;
      for (const std::string_view part : parts) text += part;
      size += text.size();
      EXPECT_EQ(text.find('\0'), std::string::npos);
      escape_non_ascii(text);
      Json value = parse_strict(text).value();
      if (!whole) {
        whole = std::move(value);
        continue;
      }
      EXPECT_TRUE(value.is_array() && !value.empty()) << text;
      for (auto& item : value) whole->at(key).push_back(std::move(item));
    }
    EXPECT_EQ(size, piece.size);
  }
  return whole.value();
}

TEST(AnswerPieces, PiecesReadAsTheWholeAnswerAndGrowToTheirLimit) {
  const std::string body = tricky_list(25);
  const std::string prefix = R"({"ok":)";
  const std::string suffix = R"(,"channels":{"1":5},"tail":"]"})";
  const Json expected = parse_strict(prefix + body + suffix).value();
  struct Case {
    std::size_t run, first, most;
  };
  for (const Case c : {Case{1, 1, 1}, Case{1, 200, 800}, Case{100, 100, 100000}, Case{500, 1, 2000},
                       Case{body.size() / 2, 1 << 20, 1 << 20}}) {
    const auto cuts = array_cuts(body, c.run);
    ASSERT_TRUE(cuts.has_value());
    const auto pieces = answer_pieces(prefix, body, suffix, cuts, c.first, c.most);
    EXPECT_EQ(read_pieces(pieces, "ok"), expected) << c.run << " " << c.first << " " << c.most;
    // One text per run, and the answer's own first.
    std::size_t texts = 0;
    for (const auto& piece : pieces) texts += piece.texts.size();
    EXPECT_EQ(texts, cuts->size());
    // Each piece but the last reaches its share, which doubles up to the
    // limit.
    std::size_t share = c.first;
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
      EXPECT_GE(pieces[i].size, share) << i;
      share = std::min(share * 2, c.most);
    }
  }
  // Nothing to cut: the whole answer, in one piece.
  const auto whole = answer_pieces(prefix, body, suffix, std::nullopt, 1, 1);
  ASSERT_EQ(whole.size(), 1u);
  ASSERT_EQ(whole[0].texts.size(), 1u);
  EXPECT_EQ(read_pieces(whole, ""), expected);
}

}  // namespace
}  // namespace vennic::json
