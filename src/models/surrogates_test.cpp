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

}  // namespace
}  // namespace vennic::json
