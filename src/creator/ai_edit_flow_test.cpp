// The AI edit's first draft of a card and the field-wise merge of a new
// draft into a base.
#include "creator/ai_edit_flow.h"

#include <gtest/gtest.h>

#include "creator/save.h"

namespace vennic::creator {
namespace {

// Covers the way from a card to a draft: padding is trimmed, the generated header is split into
// age, gender and body, and blank greetings and tags disappear.
TEST(CreatorAiEditDraft, FromAGeneratedCard) {
  card::CardView v;
  v.name = "  Ника ";
  v.description = generated_description("female", 25, "  Рыжая бариста.\n");
  v.system_prompt = generated_system_prompt("Ника", "female", 25);
  v.first_mes = " Привет ";
  v.alternate_greetings = {"Второе", "  ", "Четвёртое"};
  v.tags = {" a ", "", "b"};
  auto d = ai_edit_draft_from_view(v);
  ASSERT_TRUE(d) << d.error();
  EXPECT_EQ(d->name, "Ника");
  EXPECT_EQ(d->age, 25u);
  EXPECT_EQ(d->gender, "female");
  EXPECT_EQ(d->description, "Рыжая бариста.");
  // The blank second greeting leaves a gap in the numbering, so variant 4 follows variant 2.
  EXPECT_EQ(d->openings,
            (std::vector<OpeningStage>{{"Начало", "Привет"}, {"Вариант 2", "Второе"}, {"Вариант 4", "Четвёртое"}}));
  EXPECT_EQ(d->first_mes, "Привет");
  EXPECT_EQ(d->tags, (std::vector<std::string>{"a", "b"}));

  // A filled system prompt that differs from the generated one makes the card ineligible, although
  // its description is still a generated one.
  v.system_prompt = "Ты — кто-то ещё.";
  EXPECT_EQ(ai_edit_draft_from_view(v).error(), "Системный промпт карточки изменён вручную — ИИ-правка недоступна.");
  // With a blank prompt, a description without a header is eligible and gives a draft with neither
  // age nor gender.
  v.system_prompt = "";
  v.description = "Без заголовка";
  auto plain = ai_edit_draft_from_view(v);
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->age);
  EXPECT_FALSE(plain->gender);
}

// Built anew on each call, so a test can alter its copy without touching the expected values.
AiEditDraft base() {
  AiEditDraft b;
  b.name = "Ника";
  b.age = 25;
  b.gender = "female";
  b.description = "Описание";
  b.personality = "Характер";
  b.scenario = "Сцена";
  b.openings = {{"Начало", "Один"}, {"Вариант 2", "Два"}, {"Вариант 3", "Три"}};
  b.first_mes = "Один";
  b.tags = {"a", "b"};
  return b;
}

TEST(CreatorAiEditMerge, FieldByField) {
  AiEditDraft c;
  c.name = "  ";
  c.age = 30;
  c.gender = "Мужчина";
  c.personality = " Новый ";
  // Against three base stages, the first has a blank title and takes the base's, the second has a
  // blank text and takes "Два" under its own title, the third is trimmed, and the last two have no
  // counterpart.
  c.openings = {{"", "Первый"}, {"Т2", " "}, {" Т3 ", "Третий"}, {"x", "Лишний"}, {"y", "Ещё"}};
  c.first_mes = "ignored";
  // "B" repeats the base's "b" in another case and adds nothing, the blank is skipped, and "NSFW"
  // goes because the flag is false. Only "c" is new.
  c.tags = {"B", "c", " ", "NSFW"};
  auto m = normalize_ai_edit_draft(c, base(), false);
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->name, "Ника");
  EXPECT_EQ(m->age, 30u);
  EXPECT_EQ(m->gender, "male");
  EXPECT_EQ(m->description, "Описание");
  EXPECT_EQ(m->personality, "Новый");
  EXPECT_EQ(m->openings,
            (std::vector<OpeningStage>{{"Начало", "Первый"}, {"Т2", "Два"}, {"Т3", "Третий"}}));  // never grows
  EXPECT_EQ(m->first_mes, "Первый");
  EXPECT_EQ(m->tags, (std::vector<std::string>{"a", "b", "c"}));

  // Absent header values stay absent; a missing candidate age keeps the base's.
  AiEditDraft no_header = base();
  no_header.age.reset();
  no_header.gender.reset();
  // The same candidate still offers an age and a gender, but this base has none to replace. With
  // the flag true, the NSFW tag stays and comes last.
  auto kept = normalize_ai_edit_draft(c, no_header, true);
  ASSERT_TRUE(kept);
  EXPECT_FALSE(kept->age);
  EXPECT_FALSE(kept->gender);
  EXPECT_EQ(kept->tags, (std::vector<std::string>{"a", "b", "c", "NSFW"}));
  // An empty candidate, as if the model had filled in nothing: every field must come from the
  // base.
  AiEditDraft silent;
  auto same = normalize_ai_edit_draft(silent, base(), true);
  ASSERT_TRUE(same);
  EXPECT_EQ(same->age, 25u);
  EXPECT_EQ(same->gender, "female");
  EXPECT_EQ(same->openings, base().openings);  // no candidate openings: all the base's
  EXPECT_EQ(same->tags, (std::vector<std::string>{"a", "b", "NSFW"}));

  // A shorter candidate keeps the base's later stages; thirteen new tags add twelve.
  AiEditDraft shorter;
  shorter.openings = {{"", "Заново"}};
  for (int i = 0; i < 13; ++i) shorter.tags.push_back("t" + std::to_string(i));
  auto s = normalize_ai_edit_draft(shorter, base(), false);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->openings.size(), 3u);
  EXPECT_EQ(s->openings[0].text, "Заново");
  // Two base tags and twelve of the thirteen new ones make 14; t0 to t11 fit and t12 is left out.
  EXPECT_EQ(s->tags.size(), 14u);
  EXPECT_EQ(s->tags.back(), "t11");

  AiEditDraft empty_base = base();
  empty_base.openings.clear();
  // A base with no stages is refused before merging. One whose stages are all blank, as below,
  // passes that check and fails with the other text once nothing is left.
  EXPECT_EQ(normalize_ai_edit_draft(c, empty_base, false).error(), "В карточке нет первого сообщения.");
  AiEditDraft blank_base = base();
  blank_base.openings = {{"t", " "}};
  EXPECT_EQ(normalize_ai_edit_draft(silent, blank_base, false).error(),
            "Модель не вернула первое сообщение. Попробуйте ещё раз.");
  AiEditDraft nsfw_base = base();
  nsfw_base.tags = {"NSFW", "a"};
  // A false flag removes the NSFW tag even when it comes from the base.
  EXPECT_EQ(normalize_ai_edit_draft(silent, nsfw_base, false)->tags, (std::vector<std::string>{"a"}));
}

}  // namespace
}  // namespace vennic::creator
