#include "models/surrogates.h"

#include <gtest/gtest.h>

#include "models/json.h"

namespace vennic::json {
namespace {

TEST(LoneSurrogates, BecomeReplacementCharactersAndTheTextParses) {
  struct Case {
    std::string text;
    std::string expected;
  } cases[] = {
      {R"({"a":"x\ud83d"})", R"({"a":"x\ufffd"})"},
      {R"({"a":"\ude00y"})", R"({"a":"\ufffdy"})"},
      {R"({"a":"\uD83D\uD83D\uDE00"})", R"({"a":"\ufffd\uD83D\uDE00"})"},
      {R"({"a":"\ud83d\u0041"})", R"({"a":"\ufffd\u0041"})"},
      // Unchanged: a valid pair, an escaped backslash before plain "ud83d", other escapes.
      {R"({"a":"\ud83d\ude00"})", R"({"a":"\ud83d\ude00"})"},
      {R"({"a":"\\ud83d"})", R"({"a":"\\ud83d"})"},
      {R"({"a":"\"\n\u00e9"})", R"({"a":"\"\n\u00e9"})"},
      {R"({"a":"\ud83"})", R"({"a":"\ud83"})"},
  };
  for (const auto& c : cases) {
    const auto mended = replace_lone_surrogate_escapes(c.text);
    EXPECT_EQ(mended, c.expected) << c.text;
  }
  auto parsed = parse_strict(replace_lone_surrogate_escapes(R"({"name":"Ab\ud83d"})"));
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ((*parsed)["name"], "Ab\xEF\xBF\xBD");
  EXPECT_FALSE(parse_strict(R"({"name":"Ab\ud83d"})"));
}

TEST(LoneSurrogates, MarkedHalvesJoinAcrossStringsOrBecomeReplacementCharacters) {
  const auto decoded = [](std::string_view json_string) {
    const MarkedText marked = mark_lone_surrogate_escapes(json_string);
    EXPECT_TRUE(marked.has_marks) << json_string;
    auto v = parse_strict(marked.text);
    EXPECT_TRUE(v) << json_string;
    return v ? v->get<std::string>() : std::string();
  };
  SurrogateJoiner j;
  EXPECT_EQ(j.take(decoded(R"("Hello \ud83d")")), "Hello ");
  EXPECT_EQ(j.take(decoded(R"("\udE00 world")")), "\U0001F600 world");
  EXPECT_EQ(j.take(decoded(R"("\udbff")")), "");
  EXPECT_EQ(j.take(decoded(R"("\udfff")")), "\U0010FFFF");
  EXPECT_EQ(j.take(decoded(R"("x\ud83d")")), "x");
  EXPECT_EQ(j.finish(), "\uFFFD");
  EXPECT_EQ(j.finish(), "");
  // A text without marks is taken as it stands, private-use characters
  // included; a half waiting before it stays alone.
  EXPECT_EQ(j.take("x\U000F0000", false), "x\U000F0000");
  EXPECT_EQ(j.take(decoded(R"("\ud83d")")), "");
  EXPECT_EQ(j.take("\U000F0400", false), "\uFFFD\U000F0400");
  // A text that may already hold the marks' code points gets U+FFFD at once
  // and no marks; one without lone halves has none either.
  for (std::string_view text : {R"("\udb80\udc00 \ud83d")", "\"\U000F0000 \\ud83d\"", R"("\\ud83d")"}) {
    const MarkedText marked = mark_lone_surrogate_escapes(text);
    EXPECT_EQ(marked.text, replace_lone_surrogate_escapes(text)) << text;
    EXPECT_FALSE(marked.has_marks) << text;
  }
}

}  // namespace
}  // namespace vennic::json
