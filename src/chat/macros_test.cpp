/*
 * Pins down `replace_macros` through exact input and output strings. A table run with one pair of
 * non-ASCII names covers the macro forms, and separate tests cover an empty name and names that
 * look like macros themselves.
 */
#include "chat/macros.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vennic::chat {
namespace {

struct Case {
  std::string text;
  std::string expected;
};

// Uses EXPECT rather than ASSERT so that one wrong row does not hide the rows after it.
void run_table(const std::vector<Case>& cases, std::string_view character, std::string_view user) {
  for (const auto& c : cases) EXPECT_EQ(replace_macros(c.text, character, user), c.expected) << "input: " << c.text;
}

// In "{{{{char}}}}" the scan fails at the first two braces, since another brace follows each
// opening pair, and matches from the third. The outer pairs are copied as text, which gives
// "{{Ария}}".
TEST(ReplaceMacros, NamesPicksRollsAndComments) {
  run_table(
      {
          {"{{char}}", "Ария"},
          {"{{ Char }}", "Ария"},
          {"{{BOT}}", "Ария"},
          {"{{char:anything}}", "Ария"},
          {"{{user}} и {{char}}", "Вова и Ария"},
          {"{{\u3000user\u00a0}}", "Вова"},  // Unicode white space next to the braces
          {"{{random: a, b , c}}", "a"},
          {"{{pick:a,b}}", "a"},
          {"{{pick: 🐉 дракон , b}}", "🐉 дракон"},
          {"{{pick}}", ""},
          {"{{pick:}}", ""},
          {"{{random:,b}}", ""},
          {"{{roll}}", "1"},
          {"{{roll:1d20}}", "1"},
          {"{{// a note}}", ""},
          {"{{   //}}", ""},
          {"до{{// заметка}}после", "допосле"},
          {"{{/}}", "{{/}}"},
          {"{{ }}", "{{ }}"},
          {"{{time}}", "{{time}}"},
          {"{{Char Name}}", "{{Char Name}}"},
          {"{{char_name}}", "{{char_name}}"},
          {"{{a{b}}", "{{a{b}}"},
          {"{{a}b}}", "{{a}b}}"},
          {"{{char", "{{char"},
          {"{{{{char}}}}", "{{Ария}}"},
          {"<char>", "Ария"},
          {"<Bot>", "Ария"},
          {"{USER}", "Вова"},
          {"{bot}", "Ария"},
          {"<UsEr>, {Char}", "Вова, Ария"},
          {"< char >", "< char >"},
          {"<chars>", "<chars>"},
          {"{ user }", "{ user }"},
          {"<u\u017fer>", "Ария"},  // folds like "user" but is not its ASCII spelling
          {"*{{char}} улыбается* 😊 «{{user}}!»", "*Ария улыбается* 😊 «Вова!»"},
          {"Просто текст без макросов 🙂",
           "Просто текст без макросов 🙂"},
          {"", ""},
      },
      "Ария", "Вова");
}

// No default name is filled in at this level: an empty name simply deletes the placeholder and
// leaves the surrounding text.
TEST(ReplaceMacros, EmptyUserNameRemovesThePlaceholder) {
  EXPECT_EQ(replace_macros("Hi {{user}}!", "Kit", ""), "Hi !");
}

// Names are inserted without escaping, so the order of the passes shows in the result. "{{roll}}"
// survives in the last case because the later passes know only char, bot and user.
TEST(ReplaceMacros, LaterPassesScanEarlierReplacements) {
  // Pass 2 sees the character name inserted by pass 1.
  EXPECT_EQ(replace_macros("{{char}}", "<user>", "Вова"), "Вова");
  // Pass 3 finds "{char}" inside the user name "{{char}}".
  EXPECT_EQ(replace_macros("{{user}}", "Ария", "{{char}}"), "{Ария}");
  // Pass 1 does not rescan its own output.
  EXPECT_EQ(replace_macros("{{user}}", "Ария", "{{roll}}"), "{{roll}}");
}

}  // namespace
}  // namespace vennic::chat
