// The creator records' readers and writers, as tables over the JSON text a
// model answers (a repeated key keeps its last value, then the field table).
#include "creator/records.h"

#include <gtest/gtest.h>

namespace vennic::creator {
namespace {

struct ReadCase {
  std::string text;
  std::string want;  // the record written compactly, or "!" + a part of the error
};

// Successful rows are written back and compared as text, so one row checks reader and writer
// together, including defaults and key order.
template <class T>
void run_table(const std::vector<ReadCase>& cases) {
  for (const auto& c : cases) {
    auto r = read_record_text<T>(c.text);
    // No clash with a real result is possible: a written record begins with a brace.
    if (c.want.starts_with('!')) {
      // A fatal assertion returns from this function only. The remaining rows of the table are
      // skipped, but the test goes on to its next `run_table` call.
      ASSERT_FALSE(r) << c.text << " read as " << json::dump(to_json(*r));
      // A partial match, so a row can leave out the "at key" endings that the reader appends.
      EXPECT_NE(r.error().find(c.want.substr(1)), std::string::npos) << c.text << " -> " << r.error();
    } else {
      ASSERT_TRUE(r) << c.text << " -> " << r.error();
      EXPECT_EQ(json::dump(to_json(*r)), c.want) << c.text;
    }
  }
}

TEST(CreatorRecords, PhotoAnalysis) {
  // 4294967295 is the largest age that fits, and one more is refused. 25.0 is refused although it
  // is whole. Arrays of two and three elements fill the members in table order, and a fourth is
  // too many. The key `note`, repeated with three different types, does no harm because the record
  // does not read it.
  run_table<PhotoAnalysis>({
      {R"({"appearance":"Рыжая","clothing":"Пальто","age":29})",
       R"({"appearance":"Рыжая","clothing":"Пальто","age":29})"},
      {R"({"age":4294967295,"x":[1,{"y":null}]})", R"({"appearance":"","clothing":"","age":4294967295})"},
      {R"({})", R"({"appearance":"","clothing":"","age":0})"},
      {R"(["а","б"])", R"({"appearance":"а","clothing":"б","age":0})"},
      {R"(["а","б",3])", R"({"appearance":"а","clothing":"б","age":3})"},
      {R"(["а","б",3,4])", "!invalid length 4"},
      {R"({"age":4294967296})", "!expected u32"},
      {R"({"age":-1})", "!expected u32"},
      {R"({"age":"25"})", "!invalid type: string \"25\", expected u32"},
      {R"({"age":25.0})", "!floating point"},
      {R"({"appearance":null})", "!invalid type: null, expected a string"},
      {R"({"age":1,"age":2})", R"({"appearance":"","clothing":"","age":2})"},
      {R"({"age":3,"note":"a","note":{"b":1},"note":[2]})", R"({"appearance":"","clothing":"","age":3})"},
      {R"("text")", "!expected struct PhotoAnalysis"},
  });
}

TEST(CreatorRecords, QuickDraftAndFinalCharacter) {
  // The expected texts list all nine keys even when the input has one, since defaults are written
  // too. The last row reaches an opening given as an array inside a list, so reading by position
  // works at depth as well.
  run_table<QuickCharacterDraft>({
      {R"({"name":"Ника","age":25,"gender":"female","openings":[{"title":"T","text":"X"}],"tags":["a"],"extra":1})",
       R"({"name":"Ника","age":25,"gender":"female","description":"","personality":"","scenario":"",)"
       R"("openings":[{"title":"T","text":"X"}],"firstMes":"","tags":["a"]})"},
      {R"({"name":"A","name":"B"})", R"({"name":"B","age":0,"gender":"","description":"","personality":"",)"
                                     R"("scenario":"","openings":[],"firstMes":"","tags":[]})"},
      // The last value decides, also when an earlier one would be refused.
      {R"({"age":"x","age":7,"openings":[{"title":"a","title":"b","text":"t"}]})",
       R"({"name":"","age":7,"gender":"","description":"","personality":"","scenario":"",)"
       R"("openings":[{"title":"b","text":"t"}],"firstMes":"","tags":[]})"},
      {R"({"age":7,"age":"x"})", "!invalid type: string \"x\", expected u32"},
      {R"({"openings":[{"title":1}]})", "!expected a string"},
      {R"({"openings":{"title":"x"}})", "!expected a sequence"},
      {R"({"tags":"one"})", "!expected a sequence"},
      {R"({"tags":["a",2]})", "!integer `2`"},
      {R"({"openings":[["t","x"]]})",
       R"({"name":"","age":0,"gender":"","description":"","personality":"","scenario":"",)"
       R"("openings":[{"title":"t","text":"x"}],"firstMes":"","tags":[]})"},
  });
  // Missing and null differ: an absent `scenario` becomes an empty text, while a null one refuses
  // the record, although the key is not required.
  run_table<FinalCharacter>({
      {R"({"scenario":null})", "!invalid type: null"},
      {R"({})", R"({"description":"","personality":"","scenario":"","openings":[],"firstMes":"","tags":[]})"},
  });
}

TEST(CreatorRecords, RequiredKeysAndNestedLists) {
  // Leaves out `intimate`, the one key that may be missing, so it comes back as an empty text.
  const std::string full = R"({"title":"a","personality":"b","behavior":"c","style":"d","work":"e","legend":"f"})";
  // In the second row the first option is complete, yet the whole list is refused because the
  // second lacks `work`.
  run_table<PersonalityOptions>({
      {R"({"options":[)" + full + "]}",
       R"({"options":[{"title":"a","personality":"b","behavior":"c","style":"d","work":"e","legend":"f",)"
       R"("intimate":""}]})"},
      {R"({"options":[)" + full + R"(,{"title":"a","personality":"b","behavior":"c","style":"d","legend":"f"}]})",
       "!missing field `work`"},
      {R"({"options":[{"title":"a","personality":"b","behavior":"c","style":"d","work":"e","legend":5}]})",
       "!integer `5`"},
      {R"({})", R"({"options":[]})"},
  });
  // Five elements fill the fields up to `work`, so the sixth, `legend`, is the first required one
  // without a value.
  run_table<PersonalityOption>({{R"(["a","b","c","d","e"])", "!missing field `legend`"}});
  run_table<RelationSuggestion>({
      {R"({"her":"коллега"})", R"({"her":"коллега","user":"","marital":""})"},
      {R"({})", R"({"her":"","user":"","marital":""})"},
  });
  // Six entries come back unchanged: the reader sets no limit on the number of situations.
  run_table<SituationOptions>(
      {{R"({"situations":["a","b","c","d","e","f"]})", R"({"situations":["a","b","c","d","e","f"]})"}});
}

TEST(CreatorRecords, ContextAndSaveRequestFromArguments) {
  // Built as a value, not parsed from text, so it goes straight to the value reader. The library
  // stores a literal 25 as a signed integer, while its parser gives an unsigned one; the reader
  // has to take both.
  Json ctx = {{"name", " Ника "},
              {"age", 25},
              {"nsfw", false},
              {"gender", "male"},
              {"brief", ""},
              {"appearance", "a"},
              {"clothing", "c"},
              {"relationHer", "h"},
              {"relationUser", "u"},
              {"maritalStatus", "m"},
              {"situation", ""},
              {"storyDirection", "any"},
              {"characterDirection", "bold"}};
  auto ok = read_creator_context(ctx);
  ASSERT_TRUE(ok) << ok.error();
  // The outer spaces survive, because reading does not trim.
  EXPECT_EQ(ok->name, " Ника ");
  EXPECT_EQ(ok->character_direction, "bold");

  Json missing = ctx;
  missing.erase("characterDirection");
  // Compared as a whole: a key missing at the top level gets no "at key" ending.
  EXPECT_EQ(read_creator_context(missing).error(), "missing field `characterDirection`");
  Json old = ctx;
  // Above 255, the largest value of this record's eight-bit age.
  old["age"] = 300;
  EXPECT_NE(read_creator_context(old).error().find("expected u8"), std::string::npos);
  // A bare number is neither an object nor an array, so it is refused before any field is looked
  // at.
  EXPECT_FALSE(read_creator_context(Json(5)));

  // Has just the nine required keys, so the two lists must come out empty.
  Json save = {{"name", "N"},        {"age", 20},          {"nsfw", true},    {"gender", "female"}, {"image", "AAAA"},
               {"description", "d"}, {"personality", "p"}, {"scenario", "s"}, {"firstMes", "hello"}};
  auto req = read_save_request(save);
  ASSERT_TRUE(req) << req.error();
  EXPECT_TRUE(req->alternate_greetings.empty());
  EXPECT_TRUE(req->tags.empty());
  save.erase("firstMes");
  EXPECT_EQ(read_save_request(save).error(), "missing field `firstMes`");
}

TEST(CreatorRecords, AiEditDraftOptionalsAndPrettyForm) {
  // For these two keys null reads as absent, and below it is written back as null, not dropped.
  auto r = read_record_text<AiEditDraft>(R"({"name":"Ника","age":null,"gender":null,"openings":[]})");
  ASSERT_TRUE(r) << r.error();
  EXPECT_FALSE(r->age);
  EXPECT_FALSE(r->gender);
  EXPECT_EQ(json::dump(to_json(*r)),
            R"({"name":"Ника","age":null,"gender":null,"description":"","personality":"","scenario":"",)"
            R"("openings":[],"firstMes":"","tags":[]})");
  // An optional member relaxes the rule for null only: a value of the wrong type is still refused.
  EXPECT_FALSE(read_record_text<AiEditDraft>(R"({"age":"x"})"));

  QuickCharacterDraft d;
  // The quotes here and the line break in the opening's text check escaping: both must appear as
  // JSON escapes, while the Cyrillic letters stay readable.
  d.name = "Ника \"Н\"";
  d.age = 25;
  d.openings = {{"Начало", "Привет\nмир"}};
  d.tags = {"a", "b"};
  // Compared in full, which fixes the indentation, the key order, the empty texts that are still
  // printed and the absence of a final line break.
  EXPECT_EQ(to_pretty_json(d),
            "{\n"
            "  \"name\": \"Ника \\\"Н\\\"\",\n"
            "  \"age\": 25,\n"
            "  \"gender\": \"\",\n"
            "  \"description\": \"\",\n"
            "  \"personality\": \"\",\n"
            "  \"scenario\": \"\",\n"
            "  \"openings\": [\n"
            "    {\n"
            "      \"title\": \"Начало\",\n"
            "      \"text\": \"Привет\\nмир\"\n"
            "    }\n"
            "  ],\n"
            "  \"firstMes\": \"\",\n"
            "  \"tags\": [\n"
            "    \"a\",\n"
            "    \"b\"\n"
            "  ]\n"
            "}");
  // A draft with nothing set shows the empty forms: both absent optionals print as null, and an
  // empty list stays on one line as [].
  AiEditDraft e;
  EXPECT_NE(to_pretty_json(e).find("\"age\": null,\n  \"gender\": null,"), std::string::npos);
  EXPECT_NE(to_pretty_json(e).find("\"openings\": [],"), std::string::npos);
}

}  // namespace
}  // namespace vennic::creator
