/*
 * Checks three ways of changing a card held as JSON: `set_text` edits one member in place,
 * `apply_to_raw` merges a typed `CardView` into a copy of the stored card, and `export_pair`
 * derives a V3 and a V2 copy from one card and view. The usual path is to parse a fixture, read it
 * with `view_from_raw`, change the view, write it back and compare. Many expectations compare
 * whole documents, so a member lost or added by accident fails too, not just the edited one.
 */
#include <gtest/gtest.h>

#include "card/card.h"

namespace vennic::card {
namespace {

// Strict parsing catches a mistyped fixture. The failure is recorded with ADD_FAILURE because the
// fatal gtest macros return void and cannot be used in a function with a result; the test then
// runs on with a null value.
Json parse(std::string_view text) {
  auto v = json::parse_strict(text);
  if (!v) ADD_FAILURE() << "fixture is not JSON: " << v.error();
  return v ? *v : Json();
}

// Without a "data" object, the top-level members are copied into a new one and the edit lands
// there. The top-level "name" keeps "Old" while the copy gets "New". The old "spec" and
// "spec_version" are not copied; they are overwritten at the top.
TEST(CardSetText, V1CardGainsDataAndV3Marks) {
  Json card = parse(R"({"name": "Old", "description": "d", "spec": "x", "spec_version": "1", "extra": [1]})");
  ASSERT_TRUE(set_text(card, "name", "New"));
  EXPECT_EQ(card, parse(R"({"name": "Old", "description": "d", "extra": [1],
    "spec": "chara_card_v3", "spec_version": "3.0",
    "data": {"name": "New", "description": "d", "extra": [1]}})"));
}

// An existing "data" object keeps the card's V2 marks, even when the edit adds "nickname", a
// member that the V2 export drops. The stored 5 in "first_mes" shows that a plain text member is
// overwritten whatever its type.
TEST(CardSetText, V2CardChangesOnlyTheMemberUnderData) {
  Json card = parse(R"({"spec": "chara_card_v2", "spec_version": "2.0", "data": {"name": "A", "first_mes": 5,
    "unknown": {"x": 1}}, "top": true})");
  ASSERT_TRUE(set_text(card, "first_mes", "Hi"));
  ASSERT_TRUE(set_text(card, "nickname", "N"));
  EXPECT_EQ(card, parse(R"({"spec": "chara_card_v2", "spec_version": "2.0", "data": {"name": "A",
    "first_mes": "Hi", "nickname": "N", "unknown": {"x": 1}}, "top": true})"));

  // A root that is not an object has no members to carry over, so it is replaced by a fresh V3
  // card holding only the edited text.
  Json not_object = parse("[1, 2]");
  ASSERT_TRUE(set_text(not_object, "description", "d"));
  EXPECT_EQ(not_object, parse(R"({"spec": "chara_card_v3", "spec_version": "3.0", "data": {"description": "d"}})"));
}

// An index below the list size replaces, an index equal to it appends, and a larger one fills the
// gap with empty texts. The base list has one element, so index 3 adds two empty texts first, and
// the limit is 1 + 1000 = 1001. One leading plus and leading zeros are accepted; blanks, a minus
// and trailing characters are not. The two 20-digit rows are the largest 64-bit value and the one
// after it: both must be refused, not wrapped to a small index.
TEST(CardSetText, GreetingIndices) {
  const Json base = parse(R"({"data": {"alternate_greetings": ["a0"]}})");
  struct Case {
    std::string path;
    std::optional<Json> alternate;  // nothing: refused with the error
    std::string error;
  } cases[] = {
      {"altGreeting:0", parse(R"(["new"])"), ""},
      {"altGreeting:1", parse(R"(["a0", "new"])"), ""},
      {"altGreeting:3", parse(R"(["a0", "", "", "new"])"), ""},
      {"altGreeting:+2", parse(R"(["a0", "", "new"])"), ""},
      {"altGreeting:02", parse(R"(["a0", "", "new"])"), ""},
      {"altGreeting:1001", Json(), ""},  // the furthest allowed: size + 1000
      {"altGreeting:1002", std::nullopt, "Неверный номер приветствия"},
      {"altGreeting:18446744073709551615", std::nullopt, "Неверный номер приветствия"},
      {"altGreeting:18446744073709551616", std::nullopt, "Неверный номер приветствия"},
      {"altGreeting:", std::nullopt, "Неверный номер приветствия"},
      {"altGreeting:-1", std::nullopt, "Неверный номер приветствия"},
      {"altGreeting:a", std::nullopt, "Неверный номер приветствия"},
      {"altGreeting:+", std::nullopt, "Неверный номер приветствия"},
      {"altGreeting:++1", std::nullopt, "Неверный номер приветствия"},
      {"altGreeting: 1", std::nullopt, "Неверный номер приветствия"},
      {"altGreeting:1x", std::nullopt, "Неверный номер приветствия"},
      {"AltGreeting:0", std::nullopt, "Это поле нельзя редактировать"},
      {"lore:0:content", std::nullopt, "Это поле нельзя редактировать"},
      {"tags", std::nullopt, "Это поле нельзя редактировать"},
      {"creator", std::nullopt, "Это поле нельзя редактировать"},
      {"character_version", std::nullopt, "Это поле нельзя редактировать"},
      {"Name", std::nullopt, "Это поле нельзя редактировать"},
      {"firstMes", std::nullopt, "Это поле нельзя редактировать"},
  };
  for (const auto& c : cases) {
    // `set_text` edits its argument, so each row needs its own copy; otherwise the greetings added
    // by one row would shift the sizes the next one relies on.
    Json card = base;
    auto r = set_text(card, c.path, "new");
    if (!c.alternate) {
      ASSERT_FALSE(r) << c.path;
      EXPECT_EQ(r.error(), c.error) << c.path;
      continue;
    }
    ASSERT_TRUE(r) << c.path << ": " << r.error();
    const Json& list = card["data"]["alternate_greetings"];
    // A null value, unlike an absent one, marks a row that succeeds but is checked only by size
    // and last element: index 1001 leaves 1002 elements, too many to spell out in the table.
    if (c.alternate->is_null()) {
      EXPECT_EQ(list.size(), 1002u);
      EXPECT_EQ(list.back(), "new");
    } else {
      EXPECT_EQ(list, *c.alternate) << c.path;
    }
  }

  // A missing list is created on first use. This also shows that the group path writes to
  // "group_only_greetings" and leaves "alternate_greetings" absent.
  Json fresh = parse(R"({"data": {}})");
  ASSERT_TRUE(set_text(fresh, "groupGreeting:0", "g"));
  EXPECT_EQ(fresh, parse(R"({"data": {"group_only_greetings": ["g"]}})"));

  // Unlike a plain text member, a greeting list of the wrong type is refused rather than
  // overwritten, and the error names the JSON member, not the path. An object with the key "0"
  // does not pass for a list either.
  for (const auto& [path, error] : {std::pair{"altGreeting:0", "Поле alternate_greetings повреждено"},
                                    std::pair{"groupGreeting:0", "Поле group_only_greetings повреждено"}}) {
    Json broken = parse(R"({"data": {"alternate_greetings": "a", "group_only_greetings": {"0": "g"}}})");
    auto r = set_text(broken, path, "x");
    ASSERT_FALSE(r) << path;
    EXPECT_EQ(r.error(), error);
  }
}

// A card with members the application never reads, at every level.
const char* const kRichCard = R"({
  "spec": "chara_card_v2", "spec_version": "2.0", "root_extra": {"keep": true},
  "data": {
    "name": "Mira", "nickname": "Mi", "description": "desc", "first_mes": "Hello",
    "alternate_greetings": ["a0", 7, "a1"], "group_only_greetings": ["g0"], "tags": ["cozy"],
    "creator": "someone", "character_version": "1.0",
    "extensions": {"depth_prompt": {"prompt": "p", "depth": 4}, "fav": true},
    "creator_notes_multilingual": {"en": "n"}, "source": ["https://example.invalid/card"], "assets": [{"type": "icon"}],
    "creation_date": 1700000000, "modification_date": 1700000001, "unknown_member": [1, {"x": null}],
    "character_book": {"name": "book", "scan_depth": 3, "entries": [
      {"keys": ["k0"], "content": "c0", "enabled": false, "insertion_order": 4, "secondary_keys": ["s"],
       "extensions": {"position": 1}, "id": 0},
      "not an object",
      {"keys": ["k2"], "content": "c2", "id": 2}
    ]}
  }})";

// The edits separate the merge rules. An emptied nickname leaves the stored "Mi", while an emptied
// creator is written as "". The greeting list is replaced as a whole, so the stored number 7
// disappears.
TEST(CardApply, WritesTheViewAndKeepsEverythingElse) {
  const Json card = parse(kRichCard);
  // The view has a lore slot for each stored element, including the one that is no object. That
  // keeps the indices aligned: `lore[2]` belongs to the third stored entry, not to the second
  // usable one.
  CardView v = view_from_raw(card);
  v.name = "Мира";
  v.nickname = "";
  v.creator = "";
  v.alternate_greetings = {"a0", "a1", "a2"};
  v.lore[0].content = "новый";
  v.lore[0].keys = {"маяк", "карта"};
  v.lore[1].content = "skipped: the stored element is no object";
  v.lore.pop_back();  // the third stored entry stays as it was
  const Json out = apply_to_raw(card, v);

  // The expectation starts as a copy of the input and lists only the differences, so members not
  // mentioned below must come through unchanged.
  Json expected = card;
  expected["spec"] = "chara_card_v3";
  expected["spec_version"] = "3.0";
  Json& d = expected["data"];
  d["name"] = "Мира";
  d["creator"] = "";
  d["alternate_greetings"] = {"a0", "a1", "a2"};
  // The stored card lacks these six texts. The view holds them as empty strings, and applying it
  // writes them out as such.
  for (const char* k :
       {"personality", "scenario", "mes_example", "creator_notes", "system_prompt", "post_history_instructions"})
    d[k] = "";
  d["character_book"]["entries"][0]["content"] = "новый";
  d["character_book"]["entries"][0]["keys"] = {"маяк", "карта"};
  EXPECT_EQ(out, expected) << "nickname kept, extensions kept, unknown members kept";
  EXPECT_EQ(view_from_raw(card).creator, "someone") << "the input is not changed";
}

// When the stored book has an entries array, its length wins: view entries are paired by index,
// surplus ones are dropped and missing ones delete nothing. Without a usable array, a non-empty
// lore builds a new book from scratch, which loses other book members such as "name". An empty
// lore leaves the stored book as it is, even a malformed one.
TEST(CardApply, LorebookCases) {
  // Sets more than keys and content on purpose. `new_book` shows the other fields written to a new
  // entry, while the row with two stored entries shows that a merge brings over keys and content
  // alone.
  const LoreEntry e0{
      .keys = {"k"}, .content = "c", .enabled = false, .insertion_order = 7, .name = "n", .comment = "m"};
  const Json new_book = parse(R"({"entries": [{"keys": ["k"], "content": "c", "enabled": false,
    "insertion_order": 7, "name": "n", "comment": "m", "extensions": {}}], "extensions": {}})");
  struct Case {
    const char* what;
    const char* data;  // the stored "data"
    std::vector<LoreEntry> lore;
    std::optional<Json> book;  // nothing: no "character_book" at all
  } cases[] = {
      {"no book, no lore", R"({})", {}, std::nullopt},
      {"no book, lore", R"({})", {e0}, new_book},
      {"entries is a text", R"({"character_book": {"entries": "x", "name": "b"}})", {e0}, new_book},
      {"book is a text", R"({"character_book": "x"})", {e0}, new_book},
      {"entries is a text, no lore", R"({"character_book": {"entries": "x"}})", {}, parse(R"({"entries": "x"})")},
      {"two stored entries, three in the view",
       R"({"character_book": {"entries": [{"content": "a", "x": 1}, {"content": "b"}]}})",
       {e0, e0, e0},
       parse(R"({"entries": [{"content": "c", "keys": ["k"], "x": 1}, {"content": "c", "keys": ["k"]}]})")},
      {"stored entries, empty view lore",
       R"({"character_book": {"entries": [{"content": "a"}]}})",
       {},
       parse(R"({"entries": [{"content": "a"}]})")},
  };
  for (const auto& c : cases) {
    const Json card{{"data", parse(c.data)}};
    CardView v;
    v.name = "N";
    v.lore = c.lore;
    const Json out = apply_to_raw(card, v);
    if (c.book)
      EXPECT_EQ(out["data"]["character_book"], *c.book) << c.what;
    else
      EXPECT_FALSE(out["data"].contains("character_book")) << c.what;
  }
}

// An array under "data" is discarded and the object is rebuilt from the top-level members, with
// the view written over it. So "extensions" comes from the top level, but "name" and "mes_example"
// come from the view.
TEST(CardApply, RebuildsDataThatIsNoObject) {
  const Json card = parse(R"({"spec": "chara_card_v2", "data": [1], "name": "Top", "mes_example": "ex",
                               "extensions": "odd"})");
  // The view is read from a different card, so that "View" and "Top" tell which source a value
  // came from. The top-level name stays "Top" because applying a view does not refresh the top
  // level; exporting does.
  const Json out = apply_to_raw(card, view_from_raw(parse(R"({"name": "View"})")));
  const Json& d = out["data"];
  EXPECT_EQ(d["name"], "View");
  EXPECT_EQ(d["mes_example"], "") << "the view's empty text replaces the copied one";
  EXPECT_EQ(d["extensions"], "odd") << "an existing extensions member of any type stays";
  EXPECT_EQ(out["name"], "Top");
  EXPECT_EQ(out["spec"], "chara_card_v3");
  // With a text as the root there is nothing to copy, so "extensions" starts as an empty object.
  EXPECT_EQ(apply_to_raw(Json("text"), CardView{.name = "X"})["data"]["extensions"], Json::object());
}

// Both copies are described as the result of `apply_to_raw` plus a few changes, so a fault in
// applying a view surfaces in the CardApply tests rather than here.
TEST(CardExport, V2CopyDropsTheV3OnlyMembers) {
  const Json card = parse(kRichCard);
  const CardView v = view_from_raw(card);
  const auto [v3, v2] = export_pair(card, v);
  const Json applied = apply_to_raw(card, v);
  EXPECT_EQ(v2["spec"], "chara_card_v2");
  EXPECT_EQ(v2["spec_version"], "2.0");
  for (const char* k : {"nickname", "creator_notes_multilingual", "source", "assets", "group_only_greetings",
                        "creation_date", "modification_date"}) {
    EXPECT_TRUE(v3["data"].contains(k)) << k;
    EXPECT_FALSE(v2["data"].contains(k)) << k;
  }
  Json v2_expected = applied;
  v2_expected["spec"] = "chara_card_v2";
  v2_expected["spec_version"] = "2.0";
  for (const char* k : {"nickname", "creator_notes_multilingual", "source", "assets", "group_only_greetings",
                        "creation_date", "modification_date"})
    v2_expected["data"].erase(k);
  // Both copies have their lorebook completed for strict readers: members
  // that are there stay, elements that are no objects are skipped, an
  // entry's order is its index.
  Json& v2_book = v2_expected["data"]["character_book"];
  // The fixture's book has no "extensions" of its own. Entry 0 already has the completed members
  // and entry 1 is a text, so only entry 2 gains defaults below.
  v2_book["extensions"] = Json::object();
  v2_book["entries"][2]["extensions"] = Json::object();
  v2_book["entries"][2]["enabled"] = true;
  // The index counts all array elements, including the text at index 1, so this entry gets 2 and
  // not 1.
  v2_book["entries"][2]["insertion_order"] = 2;
  EXPECT_EQ(v2, v2_expected) << "character_book, extensions, alternate_greetings and unknown members stay";
  EXPECT_EQ(v2["root_extra"], parse(R"({"keep": true})"));

  // The V3 card also gets "use_regex".
  Json v3_expected = applied;
  Json& book = v3_expected["data"]["character_book"];
  // Copies the V2 book only after its defaults are in place, and before "use_regex" is added.
  // Since `book` refers into `v3_expected`, the additions below do not reach the V2 expectation.
  book = v2_book;
  book["entries"][0]["use_regex"] = false;
  book["entries"][2]["use_regex"] = false;
  EXPECT_EQ(v3, v3_expected);
  // Completion goes by presence, not by type or value: a null or a text where another type is
  // usual counts as there and must survive in both copies.
  Json kept = card;
  kept["data"]["character_book"]["extensions"] = "odd";
  kept["data"]["character_book"]["entries"][0]["use_regex"] = "yes";
  kept["data"]["character_book"]["entries"][0]["extensions"] = nullptr;
  kept["data"]["character_book"]["entries"][2]["enabled"] = nullptr;
  kept["data"]["character_book"]["entries"][2]["insertion_order"] = "late";
  const auto kept_pair = export_pair(kept, v);
  for (const Json* copy : {&kept_pair.v3, &kept_pair.v2}) {
    const Json& kept_book = (*copy)["data"]["character_book"];
    EXPECT_EQ(kept_book["extensions"], "odd");
    EXPECT_EQ(kept_book["entries"][0]["extensions"], nullptr);
    EXPECT_EQ(kept_book["entries"][0]["enabled"], false);
    EXPECT_EQ(kept_book["entries"][0]["insertion_order"], 4);
    EXPECT_EQ(kept_book["entries"][1], "not an object");
    EXPECT_EQ(kept_book["entries"][2]["enabled"], nullptr);
    EXPECT_EQ(kept_book["entries"][2]["insertion_order"], "late");
  }
  // V2 does not gain "use_regex" by itself, but one that was stored is kept there too.
  EXPECT_EQ(kept_pair.v3["data"]["character_book"]["entries"][0]["use_regex"], "yes");
  EXPECT_EQ(kept_pair.v2["data"]["character_book"]["entries"][0]["use_regex"], "yes");
}

// In the second row "description" is absent at the top, so the new text goes only to "data". Its
// "mes_example" changes from "e" to "inner e" without an edit, because the view takes the value
// under "data".
TEST(CardExport, TopLevelV1FieldsFollowTheData) {
  // A V1 card, and a V2 card that keeps V1 fields at its top level for old
  // readers: the fields it has there are refreshed in both exported cards;
  // fields it lacks there and other top-level members are left alone.
  struct Case {
    const char* what;
    const char* card;
    const char* top;  // the expected top-level members, marks and data aside
  } cases[] = {
      {"V1 card", R"({"name": "Old", "description": "d", "first_mes": "Hi", "fav": true})",
       R"({"name": "New", "description": "new d", "first_mes": "Hi", "fav": true})"},
      {"V2 card with V1 fields on top",
       R"({"spec": "chara_card_v2", "name": "Old", "mes_example": "e", "tags": ["t"],
           "data": {"name": "Old", "description": "d", "mes_example": "inner e"}})",
       R"({"name": "New", "mes_example": "inner e", "tags": ["t"]})"},
      {"V2 card without them", R"({"spec": "chara_card_v2", "data": {"name": "Old"}})", "{}"},
  };
  for (const auto& c : cases) {
    const Json card = parse(c.card);
    CardView v = view_from_raw(card);
    v.name = "New";
    v.description = "new d";
    for (const Json& exported : {export_pair(card, v).v3, export_pair(card, v).v2}) {
      Json top = exported;
      // The marks differ between the two copies and "data" is checked separately, so removing all
      // three lets one expected value serve both exports.
      for (const char* k : {"spec", "spec_version", "data"}) top.erase(k);
      EXPECT_EQ(top, parse(c.top)) << c.what;
      EXPECT_EQ(exported["data"]["name"], "New") << c.what;
    }
  }
}

}  // namespace
}  // namespace vennic::card
