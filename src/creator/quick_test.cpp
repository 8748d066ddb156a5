// Normalising a quick draft: names, gender words, openings, tags, the NSFW
// tag and the adults-only refusal.
#include "creator/quick.h"

#include <gtest/gtest.h>

#include "creator/draft_rules.h"
#include "creator/request.h"

namespace vennic::creator {
namespace {

// Passes normalisation as it stands, so each test changes just the field it examines. The opening
// is needed: a draft with no opening text and no first message is refused.
QuickCharacterDraft draft_with_opening() {
  QuickCharacterDraft d;
  d.name = "Ника";
  d.age = 25;
  d.openings = {{"Т", "Текст"}};
  return d;
}

TEST(CreatorQuickDraft, NameAndGender) {
  // Outer spaces and letter case are ignored, Cyrillic included. A word that is not recognised as
  // male, even "" or "neutral", becomes "female" and is not an error.
  const std::vector<std::pair<std::string, std::string>> genders = {
      {"M", "male"},        {"Male", "male"}, {" мужчина ", "male"}, {"Мужской", "male"},   {"mujer", "male"},
      {"female", "female"}, {"", "female"},   {"Женщина", "female"}, {"neutral", "female"}, {"другое", "female"}};
  for (const auto& [in, want] : genders) {
    auto d = draft_with_opening();
    d.gender = in;
    auto r = normalize_quick_draft(d, false);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->gender, want) << in;
  }
  auto d = draft_with_opening();
  d.name = "  \t ";
  d.description = "  Описание \n";
  d.age = 150;
  auto r = normalize_quick_draft(d, false);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->name, "Без имени");
  EXPECT_EQ(r->description, "Описание");
  EXPECT_EQ(r->age, 150u);
}

TEST(CreatorQuickDraft, Openings) {
  struct Case {
    std::vector<OpeningStage> openings;
    std::string first_mes;
    std::vector<OpeningStage> want;  // empty: refused
  };
  // Texts and titles are trimmed, openings with blank text are dropped, and at most three are
  // kept. A blank title is allowed. The first message is used only when no opening survives, and
  // then gets the title "Начало".
  const std::vector<Case> cases = {
      {{{" a ", " 1 "}, {"b", "2"}, {"c", "3"}, {"d", "4"}, {"e", "5"}}, "x", {{"a", "1"}, {"b", "2"}, {"c", "3"}}},
      {{{"a", "  "}, {"", "2"}, {"c", "\n"}}, "", {{"", "2"}}},
      {{{"a", " "}}, "  Привет  ", {{"Начало", "Привет"}}},
      {{}, "Привет", {{"Начало", "Привет"}}},
      {{{"a", ""}}, "   ", {}},
      {{}, "", {}},
  };
  for (const auto& c : cases) {
    auto d = draft_with_opening();
    d.openings = c.openings;
    d.first_mes = c.first_mes;
    auto r = normalize_quick_draft(d, false);
    // The `continue` matters: `c.want.front()` below would be undefined on an empty list.
    if (c.want.empty()) {
      ASSERT_FALSE(r) << c.first_mes;
      EXPECT_EQ(r.error(), "Модель не вернула первое сообщение. Попробуйте ещё раз.");
      continue;
    }
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->openings, c.want) << c.first_mes;
    // The first message follows the first opening: in the first row "x" is replaced by "1".
    EXPECT_EQ(r->first_mes, c.want.front().text);
  }
}

TEST(CreatorQuickDraft, Tags) {
  struct Case {
    std::vector<std::string> tags;
    bool nsfw;
    std::vector<std::string> want;
  };
  std::vector<std::string> fifteen;
  for (int i = 1; i <= 15; ++i) fifteen.push_back("t" + std::to_string(i));
  std::vector<std::string> twelve_and_nsfw(fifteen.begin(), fifteen.begin() + 12);
  twelve_and_nsfw.push_back("NSFW");
  // Repeats are found ignoring case for Latin letters only, so "Любовь" and "любовь" both stay.
  // The limit is twelve, and the added "NSFW" comes on top as a thirteenth. Without the flag only
  // whole-tag matches go, so "NSFW-контент" survives; with it, an existing "nsfw" keeps its
  // spelling and no second one is added.
  const std::vector<Case> cases = {
      {{" Love ", "love", "LOVE", "", "Любовь", "любовь"}, false, {"Love", "Любовь", "любовь"}},
      {fifteen, true, twelve_and_nsfw},
      {{"NSFW", "nsfl", "Nsfw", "NSFW-контент", "a"}, false, {"NSFW-контент", "a"}},
      {{"nsfw", "a"}, true, {"nsfw", "a"}},
      {{}, true, {"NSFW"}},
  };
  for (const auto& c : cases) {
    auto d = draft_with_opening();
    d.tags = c.tags;
    auto r = normalize_quick_draft(d, c.nsfw);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->tags, c.want) << ::testing::PrintToString(c.tags);
  }
}

TEST(CreatorQuickDraft, AdultContentNeedsAnAdult) {
  auto d = draft_with_opening();
  d.age = 17;
  EXPECT_EQ(normalize_quick_draft(d, true).error(), kAdultOnly);
  EXPECT_TRUE(normalize_quick_draft(d, false));
  d.age = 18;
  EXPECT_TRUE(normalize_quick_draft(d, true));
}

TEST(CreatorFill, ValuesAreNeverScannedAgain) {
  // Scanning the result again would put "x" into the first value's braces and give "a x b {} c".
  EXPECT_EQ(fill("a {} b {} c", {"{}", "x"}), "a {} b x c");
  EXPECT_EQ(fill("{\"k\":\"{}\"}", {"v"}), "{\"k\":\"v\"}");
}

}  // namespace
}  // namespace vennic::creator
