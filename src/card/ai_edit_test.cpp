// The AI-edit verdict: rule order, the generated header and prompt, the
// size limit in scalar values.
#include "card/ai_edit.h"

#include <functional>

#include <gtest/gtest.h>

namespace vennic::card {
namespace {

// The baseline the rule and body tests start from, and one that passes. The description opens with
// a gender line, an age line and a blank line before the body, and the system prompt repeats the
// same name, gender and age, so a test can change one side and leave the other.
card::CardView simple() {
  card::CardView v;
  v.name = "Ann";
  v.description = "Пол: женщина.\nВозраст: 25.\n\nA baker.";
  v.first_mes = "Hello!";
  v.system_prompt = "Ты — Ann, женщина, тебе 25 лет. Оставайся в роли и никогда не упоминай, что ты ИИ.";
  return v;
}

// Each case names one change to the baseline and the exact refusal text it must give.
TEST(AiEdit, RulesApplyInOrderWithTheirTexts) {
  struct Case {
    const char* what;
    std::function<void(card::CardView&)> change;
    std::string expected;  // "" = eligible
  } cases[] = {
      {"generated card", [](card::CardView&) {}, ""},
      {"lorebook wins over example dialogue",
       [](card::CardView& v) {
         // Both the lore list and the example are filled, so the expected text shows which rule is
         // checked first. The entry is default-built: its mere presence is enough to refuse.
         v.lore.push_back({});
         v.mes_example = "<START>";
       },
       std::string(kRefuseLore)},
      {"example dialogue", [](card::CardView& v) { v.mes_example = " x "; }, std::string(kRefuseExample)},
      {"blank example passes", [](card::CardView& v) { v.mes_example = " \n\t"; }, ""},
      {"post-history", [](card::CardView& v) { v.post_history_instructions = "x"; }, std::string(kRefusePostHistory)},
      {"one empty group greeting", [](card::CardView& v) { v.group_only_greetings = {""}; },
       std::string(kRefuseGroupGreetings)},
      {"blank first message", [](card::CardView& v) { v.first_mes = "  "; }, std::string(kRefuseNoFirstMessage)},
      {"renamed character keeps a generated prompt", [](card::CardView& v) { v.name = "Bella"; }, ""},
      {"age changed in the header only",
       [](card::CardView& v) { v.description = "Пол: женщина.\nВозраст: 26.\n\nA baker."; },
       std::string(kRefuseSystemPrompt)},
      {"foreign card with a prompt and no header",
       [](card::CardView& v) {
         // With no header there is no gender or age to compare the prompt with, so a non-blank
         // prompt is refused.
         v.description = "A baker.";
         v.system_prompt = "Be nice.";
       },
       std::string(kRefuseSystemPrompt)},
      {"no header, blank prompt",
       [](card::CardView& v) {
         v.description = "A baker.";
         v.system_prompt = "";
       },
       ""},
      {"header with a capitalised gender word counts as none",
       [](card::CardView& v) { v.description = "Пол: Женщина.\nВозраст: 25.\n\nA baker."; },
       std::string(kRefuseSystemPrompt)},
      {"header with CRLF line ends",
       [](card::CardView& v) { v.description = "Пол: женщина.\r\nВозраст: 25.\r\n\r\nA baker."; }, ""},
  };
  // The card is built anew for each case, so one change cannot leak into the next.
  for (const auto& c : cases) {
    auto v = simple();
    c.change(v);
    auto r = ai_edit_context(v);
    if (c.expected.empty()) {
      EXPECT_TRUE(r) << c.what << ": " << (r ? "" : r.error());
    } else {
      // Stops the test before error() is read from a result that holds a value.
      ASSERT_FALSE(r) << c.what;
      EXPECT_EQ(r.error(), c.expected) << c.what;
    }
  }
}

TEST(AiEdit, HeaderIsReadBackStrictly) {
  auto h = strip_generated_description("  Пол: мужчина.\r\nВозраст: +40.\r\n\r\nLine one\r\nLine two");
  ASSERT_TRUE(h);
  EXPECT_EQ(h->gender, "male");
  EXPECT_EQ(h->age, 40u);
  EXPECT_EQ(h->body, "Line one\nLine two");
  // Each text breaks one part of the header: a negative, missing or spelled-out age, an age of
  // 2^32, an unknown gender word, a foreign label.
  for (const char* bad : {"Пол: мужчина.\nВозраст: -1.\n\nx", "Пол: мужчина.\nВозраст: .\n\nx",
                          "Пол: мужчина.\nВозраст: двадцать.\n\nx", "Пол: мужчина.\nВозраст: 4294967296.\n\nx",
                          "Пол: робот.\nВозраст: 5.\n\nx", "Gender: male.\nВозраст: 5.\n\nx"}) {
    EXPECT_FALSE(strip_generated_description(bad)) << bad;
  }
  EXPECT_EQ(strip_generated_description("Пол: мужчина.\nВозраст: 4294967295.\n\nx")->age, 4294967295u);
  auto r = ai_edit_context([] {
    auto v = simple();
    v.description = "Пол: женщина.\nВозраст: 25.\n\n  Body  ";
    return v;
  }());
  ASSERT_TRUE(r);
  // The spaces around the body survive; only the header and its blank line are removed.
  EXPECT_EQ(r->body, "  Body  ");
  EXPECT_EQ(r->gender, "female");
  EXPECT_EQ(r->age, 25u);
}

// The limit counts scalar values: Cyrillic letters count one each.
TEST(AiEdit, SizeLimitCountsScalarValues) {
  // Name, first message, tag and greeting count one each, and personality supplies the other total
  // - 4, so at(10000) holds 9996 letters there. The total must be at least 4, as the subtraction
  // is unsigned.
  auto at = [](std::size_t total) {
    auto v = simple();
    v.description = "Пол: женщина.\nВозраст: 25.\n\n";
    v.name = "Ж";
    v.first_mes = "я";
    v.tags = {"t"};
    v.alternate_greetings = {"g"};
    std::string body;
    for (std::size_t i = 0; i < total - 4; ++i) body += "ж";
    v.personality = body;
    return v;
  };
  EXPECT_TRUE(ai_edit_context(at(10000)));
  // One past the limit; the message reports the actual count.
  auto r = ai_edit_context(at(10001));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Карточка слишком большая для ИИ-правки: 10001 знаков при лимите 10000.");
}

}  // namespace
}  // namespace vennic::card
