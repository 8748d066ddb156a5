/*
 * Checks the reading half of the card model: views built from card JSON in its three layouts,
 * their defaults, the segment list and the translation overlay. Fixtures are JSON texts that go
 * through parse and view_from_raw, or views filled in by hand where only the later step is tested.
 * Whole views are compared through to_json, since CardView has no equality of its own, so those
 * checks also rely on the record tables.
 */
#include <gtest/gtest.h>

#include "card/card.h"

namespace vennic::card {
namespace {

// ADD_FAILURE records the error without leaving the function, which a fatal assertion could not do
// here because the function returns a value. The test then goes on with a null card.
Json parse(std::string_view text) {
  auto v = json::parse_strict(text);
  if (!v) ADD_FAILURE() << "fixture is not JSON: " << v.error();
  return v ? *v : Json();
}

// Every field differs from its default, including enabled (false, not true) and insertion_order
// (10, not 100), so a field that is not read shows up in the comparison.
const char* const kFields = R"({
  "name": "Mira", "nickname": "Mi", "description": "desc", "personality": "calm", "scenario": "rain",
  "first_mes": "Hello", "mes_example": "<START>", "creator_notes": "notes", "system_prompt": "sys",
  "post_history_instructions": "post", "alternate_greetings": ["alt0", "alt1"],
  "group_only_greetings": ["g0"], "tags": ["cozy", "female"], "creator": "me", "character_version": "1.0",
  "character_book": {"entries": [{"keys": ["lighthouse", "map"], "content": "Old lamp.", "enabled": false,
                                  "insertion_order": 10, "name": "lamp", "comment": "c"}]}
})";

// The same fields are placed at the top level once and under "data" twice. The V3 card also has a
// top-level name, which must lose to the one in "data".
TEST(CardView, V1V2AndV3ReadTheSameFields) {
  const Json fields = parse(kFields);
  const Json v1 = fields;
  const Json v2{{"spec", "chara_card_v2"}, {"spec_version", "2.0"}, {"data", fields}};
  const Json v3{{"spec", "chara_card_v3"}, {"spec_version", "3.0"}, {"data", fields}, {"name", "top-level ignored"}};

  const OrderedJson expected = OrderedJson::parse(R"({
    "name": "Mira", "nickname": "Mi", "description": "desc", "personality": "calm", "scenario": "rain",
    "firstMes": "Hello", "mesExample": "<START>", "creatorNotes": "notes", "systemPrompt": "sys",
    "postHistoryInstructions": "post", "alternateGreetings": ["alt0", "alt1"], "groupOnlyGreetings": ["g0"],
    "tags": ["cozy", "female"], "creator": "me", "characterVersion": "1.0",
    "lore": [{"keys": ["lighthouse", "map"], "content": "Old lamp.", "enabled": false, "insertionOrder": 10,
              "name": "lamp", "comment": "c"}]})");
  for (const Json& card : {v1, v2, v3}) EXPECT_EQ(to_json(view_from_raw(card)), expected) << card.dump();

  // The JSON form keeps field order, not sorted keys.
  const std::string dumped = json::dump(to_json(view_from_raw(v2)));
  // Sorted keys would put alternateGreetings first, so the opening of the text is enough to tell
  // the two orders apart.
  EXPECT_TRUE(dumped.starts_with(R"({"name":"Mira","nickname":"Mi","description":"desc",)")) << dumped;
  // The same check for a lore entry, where sorting would put comment first.
  EXPECT_NE(dumped.find(R"("keys":["lighthouse","map"],"content":"Old lamp.","enabled":false,"insertionOrder":10,)"),
            std::string::npos)
      << dumped;
}

TEST(CardView, DefaultsForMissingOrWrongTypedValues) {
  // Only the name is set, because a missing name reads as kUnnamed and not as empty text.
  const OrderedJson all_default = to_json(CardView{.name = std::string(kUnnamed)});
  struct Case {
    const char* what;
    const char* card;
  } defaults[] = {
      {"data is null, top level ignored", R"({"data": null, "name": "Top", "description": "x"})"},
      {"data is a text", R"({"data": "Mira", "name": "Top"})"},
      {"array in place of a card", R"(["Mira"])"},
      {"string in place of a card", R"("Mira")"},
      {"number in place of a card", "5"},
      {"empty object", "{}"},
      {"name of three spaces", R"({"name": "   "})"},
      {"name of other white space", "{\"name\": \"\\u00a0\\t\\u3000\"}"},
      {"every field of the wrong type",
       R"({"data": {"name": 5, "description": true, "first_mes": 12, "alternate_greetings": "a, b",
          "tags": "nsfw, cozy", "creator": ["x"], "character_book": {"entries": {"0": {}}}}})"},
      {"book is an array", R"({"character_book": [{"content": "x"}]})"},
  };
  // Comparing the whole JSON form also proves that nothing from an ignored top level slipped into
  // another field.
  for (const auto& c : defaults) EXPECT_EQ(to_json(view_from_raw(parse(c.card))), all_default) << c.what;

  const CardView spaced = view_from_raw(parse(R"({"name": " Mira "})"));
  // Surrounding spaces stay, as the name is tested for being blank but not trimmed.
  EXPECT_EQ(spaced.name, " Mira ");
  const CardView tags = view_from_raw(parse(R"({"tags": ["a", 1, null, "b", {"c": 1}]})"));
  EXPECT_EQ(tags.tags, (std::vector<std::string>{"a", "b"}));
}

// Eight elements, among them a bare text and a null, must give eight entries.
TEST(CardView, LoreEntriesKeepTheirPositions) {
  const CardView v = view_from_raw(parse(R"({"data": {"character_book": {"entries": [
    {"keys": ["k", 3, "j"], "content": "c"},
    {"insertion_order": 5.0},
    {"insertion_order": -3, "enabled": "no"},
    "just text",
    {"insertion_order": 9223372036854775807},
    {"insertion_order": 9223372036854775808},
    {"insertion_order": 1e2},
    null
  ]}}})"));
  // Fatal, because the lines below index into the list.
  ASSERT_EQ(v.lore.size(), 8u);
  EXPECT_EQ(v.lore[0].keys, (std::vector<std::string>{"k", "j"}));
  EXPECT_TRUE(v.lore[0].enabled);
  EXPECT_EQ(v.lore[0].insertion_order, 100);
  // By position: missing, 5.0, -3, a text, the largest i64, one past it, 1e2 and null. Only -3 and
  // the largest i64 are integers in range; the rest read as 100.
  const std::int64_t orders[] = {100, 100, -3, 100, INT64_MAX, 100, 100, 100};
  for (std::size_t i = 0; i < v.lore.size(); ++i) EXPECT_EQ(v.lore[i].insertion_order, orders[i]) << i;
  EXPECT_TRUE(v.lore[2].enabled) << "a non-boolean enabled reads as the default";
  EXPECT_EQ(to_json(v.lore[3]), to_json(LoreEntry{}));
}

// An empty or blank nickname gives way to the name, while a usable one is returned with its
// spaces.
TEST(CardView, DisplayName) {
  EXPECT_EQ(display_name(CardView{.name = "Mira", .nickname = " "}), "Mira");
  EXPECT_EQ(display_name(CardView{.name = "Mira", .nickname = ""}), "Mira");
  EXPECT_EQ(display_name(CardView{.name = "Mira", .nickname = " Mi "}), " Mi ");
}

TEST(CardSegments, NonBlankTextsTrimmedWithStoredPositions) {
  CardView v;
  v.name = " Mira ";
  // A no-break space counts as blank, so no description segment is expected.
  v.description = "\u00a0";
  v.scenario = "rain\n";
  v.post_history_instructions = "post";
  v.alternate_greetings = {"", " hi "};
  v.group_only_greetings = {"g0", "  "};
  // In the first entry the content and key 0 are blank, so only lore:0:key:1 remains, still
  // numbered by its place in the list.
  v.lore = {LoreEntry{.keys = {"", "word"}, .content = "   "}, LoreEntry{.keys = {"k"}, .content = "c"}};
  const std::vector<Segment> expected = {
      {"name", "Mira"},        {"scenario", "rain"},      {"post_history_instructions", "post"},
      {"altGreeting:1", "hi"}, {"groupGreeting:0", "g0"}, {"lore:0:key:1", "word"},
      {"lore:1:content", "c"}, {"lore:1:key:0", "k"},
  };
  EXPECT_EQ(segments(v), expected);
  // Even an empty card gives one segment, because its name reads as kUnnamed.
  EXPECT_EQ(segments(view_from_raw(Json::object())), (std::vector<Segment>{{"name", std::string(kUnnamed)}}));
}

// The table mixes five paths that must take effect with ones that must not: a blank translation,
// positions past the end of a list, fields that are not translated and a front-end key.
TEST(CardOverlay, ReplacesOnlyNamedTextsWithNonBlankTranslations) {
  const CardView v = view_from_raw(parse(kFields));
  const Translations t = {
      {"name", "  "},                 // blank: keeps the name
      {"description", " описание "},  // kept exactly as stored
      {"altGreeting:1", "привет"},
      {"altGreeting:5", "nothing there"},  // past the list: ignored
      {"groupGreeting:0", "группа"},
      {"lore:0:content", "Старая лампа."},
      {"lore:0:key:0", "маяк"},
      {"lore:0:key:7", "ignored"},
      {"lore:3:content", "ignored"},
      {"nickname", "ignored"},
      {"tags", "ignored"},
      {"firstMes", "camelCase is no path"},
  };
  const CardView o = overlay(v, t);
  // Starts from the untouched view and changes just the five texts, so any other difference, such
  // as a longer list, fails the comparison.
  CardView expected = v;
  expected.description = " описание ";
  expected.alternate_greetings[1] = "привет";
  expected.group_only_greetings[0] = "группа";
  expected.lore[0].content = "Старая лампа.";
  expected.lore[0].keys[0] = "маяк";
  EXPECT_EQ(to_json(o), to_json(expected));
  // Without translations the copy equals the original.
  EXPECT_EQ(to_json(overlay(v, {})), to_json(v));
}

}  // namespace
}  // namespace vennic::card
