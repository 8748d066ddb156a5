/*
 * Feeds literal JSON bodies to parse_models and compares the resulting entries or error text, so
 * neither a server nor an HTTP client takes part. The tests cover three rules of the parser: one
 * bad entry refuses the list, the owner comes from one of two keys, and the order follows the
 * lower-cased ids. Case tables drive them, with the body printed on failure.
 */
#include <gtest/gtest.h>

#include "nanogpt/nanogpt.h"

namespace vennic::nanogpt {
namespace {

// In the first two-entry case the entry "a" is readable, yet nothing of it is answered once its
// neighbour lacks an id.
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
    // The reason is compared in full, so rewording the JSON helpers' messages breaks this test.
    EXPECT_EQ(r.error(), std::string(kUnreadableModelsPrefix) + c.reason) << c.body;
  }
  // For text that is not JSON the parser's own wording is left open and just the prefix is
  // checked.
  auto r = parse_models("<html>");
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().starts_with(kUnreadableModelsPrefix)) << r.error();
}

TEST(NanogptModelList, OwnerFromOwnedByElseASnakeCaseOwnedBy) {
  struct Case {
    const char* entry;
    const char* owner;
  } cases[] = {
      {R"({"id":"m","ownedBy":"camel","owned_by":"snake"})", "camel"},
      {R"({"id":"m","ownedBy":"","owned_by":"snake"})", ""},  // a present "ownedBy" wins, even empty
      {R"({"id":"m","owned_by":"snake"})", "snake"},
      // Not a string: ignored, the list stays readable.
      {R"({"id":"m","owned_by":null})", ""},
      {R"({"id":"m","owned_by":5})", ""},
      {R"({"id":"m","OwnedBy":"other case"})", ""},
  };
  for (const auto& c : cases) {
    auto r = parse_models(std::string(R"({"data":[)") + c.entry + "]}");
    ASSERT_TRUE(r.has_value()) << c.entry << ": " << r.error();
    ASSERT_EQ(r->size(), 1u) << c.entry;
    EXPECT_EQ((*r)[0].owned_by, c.owner) << c.entry;
  }
}

// In the first case the second "b" is dropped as a repeat, and "A" and "a" share the key "a", so
// they stay in response order.
TEST(NanogptModelList, SortsByFullLowerCaseAndKeepsTheOrderOfEqualKeys) {
  using Ids = std::vector<std::string>;
  struct Case {
    Ids response;
    Ids expected;
  } cases[] = {
      {{"b", "A", "a", "b", "ab"}, {"A", "a", "ab", "b"}},
      // Lower case beyond Latin-1, Greek and Cyrillic: fullwidth, Armenian,
      // Georgian, and the two-scalar lower case of U+0130.
      {{"\uFF22", "\uFF41"}, {"\uFF41", "\uFF22"}},
      {{"\u0532", "\u0561"}, {"\u0561", "\u0532"}},
      {{"\u10A1", "\u2D00"}, {"\u2D00", "\u10A1"}},
      {{"j", "\u0130"}, {"\u0130", "j"}},
      // Bytes of the lowered ids, a prefix before its extensions.
      {{"m-2", "M", "m-10", "\u042F", "z"}, {"M", "m-10", "m-2", "z", "\u042F"}},
  };
  for (const auto& c : cases) {
    std::string body = R"({"data":[)";
    // Ids are pasted in unescaped, so a case must not hold a quote or a backslash.
    for (std::size_t i = 0; i < c.response.size(); ++i)
      body += (i > 0 ? R"(,{"id":")" : R"({"id":")") + c.response[i] + "\"}";
    body += "]}";
    auto r = parse_models(body);
    ASSERT_TRUE(r.has_value()) << r.error();
    Ids ids;
    for (const auto& m : *r) ids.push_back(m.id);
    EXPECT_EQ(ids, c.expected) << body;
  }
}

}  // namespace
}  // namespace vennic::nanogpt
