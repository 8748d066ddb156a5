#include <gtest/gtest.h>

#include "nanogpt/nanogpt.h"

namespace vennic::nanogpt {
namespace {

TEST(NanogptModelList, RefusesTheWholeListForOneBadEntry) {
  struct Case {
    const char* body;
    const char* reason;
  } cases[] = {
      {R"({"data":[{"id":"a"},{"ownedBy":"x"}]})", "missing field `id`"},
      {R"({"data":[{"id":"a","ownedBy":null}]})", "invalid type: null, expected a string"},
      {R"({"data":[{"id":5}]})", "invalid type: integer `5`, expected a string"},
      {R"({"data":{}})", "invalid type: map, expected a sequence"},
      {R"({})", "missing field `data`"},
  };
  for (const auto& c : cases) {
    auto r = parse_models(c.body);
    ASSERT_FALSE(r.has_value()) << c.body;
    EXPECT_EQ(r.error(), std::string(kUnreadableModelsPrefix) + c.reason) << c.body;
  }
  auto r = parse_models("<html>");
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().starts_with(kUnreadableModelsPrefix)) << r.error();
}

TEST(NanogptModelList, EqualLowerCaseIdsKeepTheirOrder) {
  auto r = parse_models(R"({"data":[{"id":"b"},{"id":"A"},{"id":"a"},{"id":"b"},{"id":"ab"}]})");
  ASSERT_TRUE(r.has_value()) << r.error();
  std::vector<std::string> ids;
  for (const auto& m : *r) ids.push_back(m.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"A", "a", "ab", "b"}));
}

}  // namespace
}  // namespace vennic::nanogpt
