/*
 * Pins down the exact results of the answer reader through its three public functions, with
 * literal model answers as input. The parse table walks the chain of readings, tags before JSON
 * before bullets, so a row for a later form must hold nothing that an earlier reading would
 * accept. Two more parse tests cover repeats that differ in letter case and very large or
 * malformed input. The last two tests call the cleaning step and the third-person check directly.
 */
#include "suggest/variants.h"

#include <gtest/gtest.h>

namespace vennic::suggest {
namespace {

using List = std::vector<std::string>;

struct ParseCase {
  const char* what;
  std::string answer;
  List expected;
};

// Has to stay in the namespace of ParseCase, where argument-dependent lookup finds it when a
// failed check streams the row.
std::ostream& operator<<(std::ostream& os, const ParseCase& c) { return os << c.what << ": " << c.answer; }

// In the row of five items "one" is dropped without using up a place, so "Four" is still the
// fourth text kept and the loop stops before "Five". In the upper-case fence row only the
// backticks are cut off; "JSON" stays in front of the bracket, the strict parse fails, and no line
// is a bullet.
TEST(ParseVariants, TableOfModelAnswers) {
  const ParseCase cases[] = {
      {"tags in order",
       "<1>Привет</1>\n<2>Как ты?</2>\n<3>Идём</3>\n<4>Стой</4>",
       {"Привет", "Как ты?", "Идём", "Стой"}},
      {"tags sorted by number, stable for equal numbers",
       "<2>second</2><1>first</1><2>second again</2><0>zero</0>",
       {"zero", "first", "second", "second again"}},
      {"closing number need not match, inner whitespace and newlines kept out",
       "<1>\n  one\nline two  \n</3>",
       {"one\nline two"}},
      {"prose around the tags is ignored",
       "Sure! Here are your variants:\n<1>A</1> and then <2>B</2>\nHope this helps.",
       {"A", "B"}},
      {"five items: first four after repeats are removed",
       "<1>One</1><2>one</2><3>Two</3><4>Three</4><5>Four</5><6>Five</6>",
       {"One", "Two", "Three", "Four"}},
      {"empty and label-only tags are skipped, fewer than four",
       "<1>   </1><2>Player: </2><3>«»</3><4>Real</4>",
       {"Real"}},
      {"a number that does not fit is skipped", "<99999999999999999999>big</1><7>ok</7>", {"ok"}},
      {"tags in other digits are consumed and skipped", "<١>arabic</١><2>latin</2>", {"latin"}},
      {"cleaning inside tags", "<1>\"Да\"</1><2>User: «Нет»</2>", {"Да", "Нет"}},
      {"JSON array", R"(["a", "b", "c", "d"])", {"a", "b", "c", "d"}},
      {"JSON array in a json fence, non-texts ignored",
       "```json\n[\"Иду\", 5, null, {\"x\": 1}, [\"in\"], \"Жду\", \"  \"]\n```",
       {"Иду", "Жду"}},
      {"JSON array in a bare fence with repeated closing fences", "  ```\n[\"x\",\"y\"]\n``````  ", {"x", "y"}},
      {"JSON fence with JSON in upper case is not unwrapped", "```JSON\n[\"x\"]\n```", {}},
      {"JSON object is no array", R"({"variants": ["a"]})", {}},
      {"bullets of every kind, other lines ignored",
       "Here you go:\r\n1. First\r\n2) Second\n- Third\n* Fourth\nNot a variant\n-NoSpace\n1.NoSpace",
       {"First", "Second", "Third", "Fourth"}},
      {"bullets with labels and quotes", "  1.  Player: \"Hi there\"\n2. «Bye»", {"Hi there", "Bye"}},
      {"bullet marker alone is nothing", "1. \n- ", {}},
      {"tags win over bullets", "1. bullet\n<1>tag</1>", {"tag"}},
      {"plain prose gives nothing", "I cannot help with that.", {}},
      {"empty answer", "", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_variants(c.answer), c.expected) << c;
}

TEST(ParseVariants, RepeatsDifferingInCaseKeepTheFirst) {
  // The parentheses around the expected list keep its comma from splitting the macro's arguments.
  EXPECT_EQ(parse_variants("<1>Привет, Аня</1><2>ПРИВЕТ, АНЯ</2><3>привет, аня</3><4>Hello</4>"),
            (List{"Привет, Аня", "Hello"}));
}

TEST(ParseVariants, HostileAnswersStayTotal) {
  // Unclosed tags, deep JSON and long lines neither crash nor hang.
  std::string opened(200000, '<');
  // No digit follows any "<", so the tag pattern finds nothing, and the text is neither JSON nor a
  // bullet line: all three readings run over the full length.
  EXPECT_TRUE(parse_variants(opened).empty());
  // The only element of the outer array is itself an array, not a text, so the result is empty
  // whether or not the parser accepts this depth.
  EXPECT_TRUE(parse_variants(std::string(100000, '[') + std::string(100000, ']')).empty());
  std::string many;
  // All 20000 matches are collected and sorted before repeats are removed. With a single distinct
  // text the limit of four is never reached, so the last loop visits every one.
  for (int i = 0; i < 20000; ++i) many += "<1>x</1>";
  EXPECT_EQ(parse_variants(many), (List{"x"}));
  // Only the count is bounded, so dropping the stray byte and keeping it as one variant both pass.
  EXPECT_TRUE(parse_variants("\xff\xfe<1>\xc3</1>").size() <= 1);
}

// The rows depend on the order label, double quotes, guillemets, last trim. For the input with
// spaces between quotes and guillemets, removing the quotes leaves a space before "«", so the
// guillemets are not at the edge and survive; only then does the last trim run.
TEST(CleanVariant, LabelsQuotesAndGuillemets) {
  const std::pair<std::string, std::string> cases[] = {
      {"  Player: Hi  ", "Hi"},
      {"PLAYER:Hi", "Hi"},
      {"player :  Hi", "Hi"},
      {"User: Hi", "Hi"},
      {"Пользователь: Привет", "Привет"},
      {"ПОЛЬЗОВАТЕЛЬ : Привет", "Привет"},
      {"игрок: Привет", "Привет"},
      {"Players: Hi", "Players: Hi"},              // no label: "s" before the colon
      {"Say to player: hi", "Say to player: hi"},  // only at the start
      {"\u00a0Player:\u00a0Hi", "Hi"},             // Unicode spaces around the label
      {"«Привет»", "Привет"},
      {"\"Hello\"", "Hello"},
      {"\"\"Hello\"", "Hello"},
      {"\"«Привет»\"", "Привет"},      // guillemets inside quotes: both go
      {"«\"Привет\"»", "\"Привет\""},  // quotes inside guillemets stay
      {"Player: \" «Hi» \"", "«Hi»"},  // the last trim comes after the marks
      {"\"\"\"", ""},
      {"Player:", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(clean_variant(in), out) << in;
}

TEST(ThirdPerson, PlainPrefixTestOnTrimmedLowerCase) {
  const struct {
    List variants;
    const char* name;
    bool expected;
  } cases[] = {
      {{}, "Ann", false},
      {{"I wave."}, "Ann", false},
      {{"I wave.", "  Ann waves."}, "Ann", true},
      {{"Anna waves."}, "Ann", true},  // no word boundary
      {{"ANNOYED, I wave."}, " ann ", true},
      {{"Users are here."}, "", true},
      {{"Пользователь машет."}, "", true},
      {{"ИГРОК кивает."}, "", true},
      {{"Player nods."}, "Ann", true},
      {{"I nod."}, "   ", false},  // a blank name never matches
      {{"Мария кивает."}, "МАРИЯ", true},
      {{"Я киваю."}, "Мария", false},
  };
  // The emptiness check in the message is needed because back() on an empty vector is undefined,
  // and the first row has no variants.
  for (const auto& c : cases)
    EXPECT_EQ(player_written_in_third_person(c.variants, c.name), c.expected)
        << (c.variants.empty() ? std::string("(none)") : c.variants.back()) << " / " << c.name;
}

}  // namespace
}  // namespace vennic::suggest
