#include "translate/translate.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vennic::translate {
namespace {

TEST(TranslateMask, ReplacesMacrosInOrderAndRestoresThem) {
  struct Case {
    std::string text;
    std::string masked;
    std::vector<std::string> macros;
  } cases[] = {
      {"Hi {{user}}, I am <char>.", "Hi ⟦M0⟧, I am ⟦M1⟧.", {"{{user}}", "<char>"}},
      {"{{char}} and {{char}}", "⟦M0⟧ and ⟦M1⟧", {"{{char}}", "{{char}}"}},
      {"<bot><user>{{random:a,b}}", "⟦M0⟧⟦M1⟧⟦M2⟧", {"<bot>", "<user>", "{{random:a,b}}"}},
      // Case-sensitive, and single braces are no macro.
      {"<USER> {user} <Char>", "<USER> {user} <Char>", {}},
      // No braces inside a macro: only the inner pair matches.
      {"{{a{{b}}c}}", "{{a⟦M0⟧c}}", {"{{b}}"}},
      {"{{}}", "⟦M0⟧", {"{{}}"}},
      // A macro may span lines.
      {"a {{pick::x\ny}} b", "a ⟦M0⟧ b", {"{{pick::x\ny}}"}},
      {"", "", {}},
  };
  for (const auto& c : cases) {
    const Masked m = mask(c.text);
    EXPECT_EQ(m.text, c.masked) << c.text;
    EXPECT_EQ(m.macros, c.macros) << c.text;
    EXPECT_EQ(unmask(m.text, m.macros), c.text) << c.text;
  }
  // Every occurrence goes back, and ⟦M1⟧ is not mistaken for part of ⟦M10⟧.
  std::vector<std::string> many;
  for (int i = 0; i < 11; ++i) many.push_back("{{m" + std::to_string(i) + "}}");
  EXPECT_EQ(unmask("⟦M10⟧ ⟦M1⟧ ⟦M1⟧", many), "{{m10}} {{m1}} {{m1}}");
}

TEST(TranslateBatches, SplitBySegmentCountAndCharacters) {
  auto seg = [](std::size_t n, const std::string& unit = "a") {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += unit;
    return card::Segment{"p", s};
  };
  auto sizes = [](const std::vector<std::vector<card::Segment>>& batches) {
    std::vector<std::size_t> out;
    for (const auto& b : batches) out.push_back(b.size());
    return out;
  };
  using Sizes = std::vector<std::size_t>;
  EXPECT_EQ(sizes(batch_segments(std::vector<card::Segment>(7, seg(10)))), (Sizes{6, 1}));
  EXPECT_EQ(sizes(batch_segments({seg(2000), seg(2000)})), (Sizes{1, 1}));
  EXPECT_EQ(sizes(batch_segments({seg(5000), seg(1)})), (Sizes{1, 1}));
  EXPECT_EQ(sizes(batch_segments({seg(1), seg(5000)})), (Sizes{1, 1}));
  EXPECT_EQ(sizes(batch_segments({seg(1600), seg(1600)})), (Sizes{2}));
  EXPECT_EQ(sizes(batch_segments({seg(1600), seg(1601)})), (Sizes{1, 1}));
  // Characters, not bytes: 3,000 Cyrillic letters are 6,000 bytes.
  EXPECT_EQ(sizes(batch_segments({seg(2000, "ы"), seg(1000, "ы")})), (Sizes{2}));
  EXPECT_TRUE(batch_segments({}).empty());
}

TEST(TranslateBatchAnswer, TakesIntactNumberedItemsOnly) {
  const std::vector<BatchItem> items = {
      {"description", mask("Plain text"), 1},
      {"first_mes", mask("Hi {{user}}, I am <char>."), 2},
      {"scenario", mask("Third"), 3},
  };
  EXPECT_EQ(batch_message(items), "<1>\nPlain text\n</1>\n\n<2>\nHi ⟦M0⟧, I am ⟦M1⟧.\n</2>\n\n<3>\nThird\n</3>");

  // Item 1 twice (the later wins), item 2 without ⟦M1⟧, item 3 blank,
  // numbers 0 and 9 out of range, a closing number that differs.
  auto r = parse_batch_answer(
      "<1>old</1>\n<1>\n  Простой текст \n</3>\n<2>Привет ⟦M0⟧.</2>\n<3>  \n </3><0>zero</0><9>nine</9>", items);
  EXPECT_EQ(r, (std::map<std::string, std::string>{{"description", "Простой текст"}}));

  r = parse_batch_answer("<2>\nПривет ⟦M0⟧, я ⟦M1⟧.\n</2>", items);
  EXPECT_EQ(r, (std::map<std::string, std::string>{{"first_mes", "Привет {{user}}, я <char>."}}));

  // Multi-line texts stay whole; an unclosed item is not taken.
  r = parse_batch_answer("<3>line one\n\nline two</3> <1>never closed", items);
  EXPECT_EQ(r, (std::map<std::string, std::string>{{"scenario", "line one\n\nline two"}}));
  EXPECT_TRUE(parse_batch_answer("no items at all", items).empty());
}

TEST(TranslateTitle, CleansQuotesAndBlanks) {
  EXPECT_EQ(clean_title("  \"Алиса\"  \n"), "Алиса");
  EXPECT_EQ(clean_title("\"\"Name\"\""), "Name");
  EXPECT_EQ(clean_title(" \" x \" "), "x");
  EXPECT_EQ(clean_title("\"\""), "");
}

}  // namespace
}  // namespace vennic::translate
