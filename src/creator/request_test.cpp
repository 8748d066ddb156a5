// The lenient reading of model answers and the choice of the text model.
#include "creator/request.h"

#include <gtest/gtest.h>

namespace vennic::creator {
namespace {

TEST(CreatorParseJson, TakesTheStretchFromFirstToLastBrace) {
  struct Case {
    std::string answer;
    std::string want;  // "her" of the record, or "!" + a part of the error
  };
  const std::vector<Case> cases = {
      {R"({"her":"коллега"})", "коллега"},
      {"```json\n{\"her\":\"a\"}\n```", "a"},
      {"Вот ответ:\n{\"her\":\"b\", \"note\": {\"x\": 1}}\nНадеюсь, подойдёт!", "b"},
      {"  \n [\"c\", \"d\"] \n", "c"},  // no braces: read whole, the array form
      {R"({"her":"a"} {"her":"b"})", "!"},
      {"} текст {", "!"},
      {"Я не могу помочь с этим.", "!"},
      {"", "!"},
      {R"({"her":"a","her":"b"})", "b"},
      {R"({"her":"a","note":1,"note":2})", "a"},
  };
  for (const auto& c : cases) {
    auto r = parse_json<RelationSuggestion>(c.answer);
    if (c.want.starts_with('!')) {
      ASSERT_FALSE(r) << c.answer;
      EXPECT_TRUE(r.error().starts_with("Не удалось разобрать ответ ИИ: ")) << r.error();
      EXPECT_NE(r.error().find(c.want.substr(1)), std::string::npos) << r.error();
    } else {
      ASSERT_TRUE(r) << c.answer << " -> " << r.error();
      EXPECT_EQ(r->her, c.want) << c.answer;
    }
  }
}

TEST(CreatorParseJson, ErrorShowsTheFirst220ScalarValuesOfTheTrimmedAnswer) {
  // Two-byte letters: a cut by bytes would fall inside one.
  std::string prose = "   \n";
  for (int i = 0; i < 1000; ++i) prose += "ж";
  auto r = parse_json<RelationSuggestion>(prose);
  ASSERT_FALSE(r);
  std::string snippet;
  for (int i = 0; i < 220; ++i) snippet += "ж";
  const std::string marker = ". Фрагмент ответа: ";
  const auto at = r.error().find(marker);
  ASSERT_NE(at, std::string::npos) << r.error();
  EXPECT_EQ(r.error().substr(at + marker.size()), snippet);

  auto short_answer = parse_json<RelationSuggestion>("  нет ");
  ASSERT_FALSE(short_answer);
  EXPECT_TRUE(short_answer.error().ends_with(marker + "нет")) << short_answer.error();
}

TEST(CreatorParseJson, HugeAnswerWithoutBracesIsReadOnce) {
  // 5 MB of prose: the candidate is the whole text and one parse refuses
  // it; nothing in the reading scans it more than a few times.
  const std::string answer(5 * 1024 * 1024, 'x');
  auto r = parse_json<RelationSuggestion>(answer);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().ends_with(std::string(220, 'x')));
}

TEST(CreatorTextModel, ChatModelThenTranslationModelThenDefault) {
  settings::Settings s;
  s.chat_model = "";
  s.translation_model = "";
  EXPECT_EQ(text_model(s), "deepseek/deepseek-v4.1-flash-1017");
  s.translation_model = " tr-model ";
  EXPECT_EQ(text_model(s), "tr-model");
  s.chat_model = "\t chat-model \n";
  EXPECT_EQ(text_model(s), "chat-model");
}

}  // namespace
}  // namespace vennic::creator
