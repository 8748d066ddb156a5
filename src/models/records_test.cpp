/*
 * Pins the JSON forms of the records to exact text, since key order, nulls and error wording are
 * all part of what callers see. Text written directly is compared with the dump of the tree for
 * awkward strings and at many offsets, so the two writers cannot drift apart unnoticed. The
 * settings reader is run over accepted and refused inputs, and the last test covers timestamp
 * formatting and generated ids.
 */
#include "models/records.h"

#include <gtest/gtest.h>

#include "models/json_text.h"
#include "models/time.h"

namespace vennic::models {
namespace {

TEST(Records, JsonFormsKeepKeyOrderAndNulls) {
  ChatSummary chat{"c1", "k1", "T", "Name", std::nullopt, "u", "", true, 2};
  EXPECT_EQ(json::dump(to_json(chat)),
            R"({"id":"c1","characterId":"k1","title":"T","characterName":"Name","avatar":null,"updatedAt":"u",)"
            R"("lastMessage":"","pinned":true,"greetingIndex":2})");
  ImportOutcome failed{"a.png", std::nullopt, false, std::string("boom")};
  EXPECT_EQ(json::dump(to_json(failed)), R"({"fileName":"a.png","character":null,"duplicate":false,"error":"boom"})");
  CharacterDetail d;
  // "ru" goes in before "en", and "description" before "altGreeting:0", so the expected text
  // passes only if the maps sort their keys.
  d.translations["ru"]["name"] = "Имя";
  d.translations["en"]["description"] = "d";
  d.translations["en"]["altGreeting:0"] = "g";
  const auto dj = json::dump(to_json(d));
  EXPECT_NE(dj.find(R"("translations":{"en":{"altGreeting:0":"g","description":"d"},"ru":{"name":"Имя"}})"),
            std::string::npos)
      << dj;
  // The second closing brace ends the outer object, which proves aiEdit is the last key.
  EXPECT_TRUE(dj.ends_with(R"("aiEdit":{"eligible":false,"reason":""}})")) << dj;
}

TEST(Records, StreamEventForms) {
  EXPECT_EQ(json::dump(to_json(StreamEvent::cancelled())), R"({"type":"cancelled"})");
  EXPECT_EQ(json::dump(to_json(StreamEvent::error("x"))), R"({"type":"error","message":"x"})");
  EXPECT_EQ(json::dump(to_json(StreamEvent::delta("при"))), R"({"type":"delta","text":"при"})");
  EXPECT_EQ(json::dump(to_json(StreamEvent::done({"m", "assistant", "hi", "t"}))),
            R"({"type":"done","message":{"id":"m","role":"assistant","content":"hi","createdAt":"t"}})");
}

// The text form is written without a tree; it must be the tree's dump to
// the byte, for every kind of string the records carry.
TEST(Records, TextFormIsTheTreeDumped) {
  // The last string is given a length because the plain constructor would stop at the embedded
  // NUL. Its 13 counts the 12 written characters plus the literal's terminator, so the string also
  // ends in a NUL.
  const std::string strings[] = {
      "",
      "plain",
      "кавычка \" и \\ слэш / ",
      std::string("ctl \x01\x1f\x7f \b\f\n\r\t end"),
      "emoji 😀 и кириллица",
      std::string("bad \xff utf-8 \xe2\x82"),
      std::string("nul \0 inside", 13),
  };
  for (const auto& s : strings) {
    // Each string is put into nearly every text member, so it passes through optionals, lists and
    // nested records too.
    CharacterSummary c{s, s, s, {s, "x"}, s, true, {s}, 7, s};
    ImportOutcome o{s, c, true, s};
    ChatDetail d{ChatSummary{s, s, s, s, std::nullopt, s, s, false, -3},
                 c,
                 {Message{s, "user", s, s}},
                 ChatSettings{s, s, 4096, s, s, s, s}};
    EXPECT_EQ(to_json_text(c), json::dump(to_json(c))) << s;
    // The default ImportOutcome adds null members and a second element, which exercises the comma
    // between items.
    EXPECT_EQ(to_json_text(std::vector{o, ImportOutcome{}}), json::dump(to_json(std::vector{o, ImportOutcome{}}))) << s;
    EXPECT_EQ(to_json_text(d), json::dump(to_json(d))) << s;
  }
  EXPECT_EQ(to_json_text(std::vector<ChatSummary>{}), "[]");
}

// Plain runs are found several bytes at a time: a byte that needs a look
// must be found at every position of a word, after any run length.
TEST(Records, TextFormFindsEveryByteThatNeedsALook) {
  const std::string specials[] = {"\"", "\\", "\x01", "\x1f", "\n", "\xd0\xb6", "\xff", "\xe2\x82", "\x7f"};
  for (const auto& special : specials) {
    // Positions 0 to 19 cover every offset within an eight-byte word at least twice. With 24 plain
    // letters, at least five still follow the special bytes, so the scan must also resume
    // correctly after them.
    for (std::size_t at = 0; at < 20; ++at) {
      std::string s(24, 'a');
      s.insert(at, special);
      std::string out;
      json::append_string(out, s);
      EXPECT_EQ(out, json::dump(OrderedJson(s))) << at << " " << json::dump(OrderedJson(special));
    }
  }
}

TEST(Records, ChatSettingsReader) {
  // Missing keys keep their defaults, unknown ones such as "theme" are ignored, and a short array
  // fills only the leading fields. The limit is checked on both sides: 4294967295 is the largest
  // u32, and one more is refused. An explicit null is an error, unlike a missing key.
  struct Case {
    const char* input;
    const char* expected;  // JSON of the settings, or the error text
  } cases[] = {
      {R"({})",
       R"({"model":"","replyLength":"","maxTokens":0,"userName":"","userAge":"","userDescription":"","authorNote":""})"},
      {R"({"model":" m ","maxTokens":4294967295,"theme":"dark"})",
       R"({"model":" m ","replyLength":"","maxTokens":4294967295,"userName":"","userAge":"","userDescription":"","authorNote":""})"},
      {R"(["m","long",5])",
       R"({"model":"m","replyLength":"long","maxTokens":5,"userName":"","userAge":"","userDescription":"","authorNote":""})"},
      {R"({"maxTokens":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"maxTokens":1.5})", "invalid type: floating point `1.5`, expected u32"},
      {R"({"maxTokens":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"maxTokens":null})", "invalid type: null, expected u32"},
      {R"({"model":null})", "invalid type: null, expected a string"},
      {R"(["a","b",1,"c","d","e","f","g"])", "invalid length 8, expected fewer elements in array"},
      {R"("x")", "invalid type: string \"x\", expected struct ChatSettings"},
      {R"(5)", "invalid type: integer `5`, expected struct ChatSettings"},
  };
  for (const auto& c : cases) {
    auto r = read_chat_settings(Json::parse(c.input));
    // Success and failure both collapse to one string, so a case that succeeds where an error was
    // expected shows the settings it produced.
    EXPECT_EQ(r ? json::dump(to_json(*r)) : r.error(), c.expected) << c.input;
  }
}

TEST(Timestamps, FractionDigitsAndOffset) {
  using namespace std::chrono;
  const sys_seconds base = sys_days{year{2026} / 12 / 19} + hours{2} + minutes{3} + seconds{4};
  struct Case {
    // The fraction takes 0, 3, 6 or 9 digits, the shortest group that loses nothing: 1500
    // microseconds is 0.0015 s, which three digits would cut to .001, so six are printed.
    nanoseconds extra;
    const char* expected;
  } cases[] = {
      {nanoseconds{0}, "2026-12-19T02:03:04+00:00"},
      {milliseconds{500}, "2026-12-19T02:03:04.500+00:00"},
      {microseconds{1500}, "2026-12-19T02:03:04.001500+00:00"},
      {nanoseconds{7}, "2026-12-19T02:03:04.000000007+00:00"},
  };
  for (const auto& c : cases) {
    // The tick of system_clock depends on the standard library, hence the explicit cast; the 7 ns
    // case needs a tick of one nanosecond.
    EXPECT_EQ(models::format_time(
                  system_clock::time_point(duration_cast<system_clock::duration>(base.time_since_epoch() + c.extra))),
              c.expected);
  }
  EXPECT_TRUE(models::now().ends_with("+00:00"));
  const auto id = models::new_uuid();
  // A fatal assertion, so the indexing below never runs on a shorter string. In the 8-4-4-4-12
  // layout, index 14 opens the third group and holds the version digit, and index 19 opens the
  // fourth and holds the variant, one of 8, 9, a or b.
  ASSERT_EQ(id.size(), 36u);
  EXPECT_EQ(id[14], '4');
  EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos);
  EXPECT_NE(id, models::new_uuid());
}

}  // namespace
}  // namespace vennic::models
