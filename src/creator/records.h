// The creator's records and their JSON forms.
//
// Each record is described once by a member table (models/record_table.h:
// JSON key, member, required or not); the creator's reader and the shared
// writers walk the table, so
// the rules hold alike for all of them:
// - reading: keys in any order; unknown keys skipped whatever their value;
//   a required key must be present, any other takes its default; no type
//   conversion (a string "25", 25.0 or -1 for a whole number, null for a
//   text or a list are refused; only the two optional keys of AiEditDraft
//   take null as absent); integers are checked against their width; one
//   bad value anywhere, nested lists included, refuses the whole record.
//   A JSON array is read by position in table order (shorter: defaults,
//   longer: refused).
// - reading from text (model answers) goes through the reader that lets a
//   key given twice in one object keep its last value, as the card reader
//   does: models repeat keys, and a repeated key the record does not read
//   must not lose the answer. Values (command arguments) stay strict.
// - writing: compact, keys in table order, every key present, an absent
//   optional as null, non-ASCII text as UTF-8.
//
// Error texts are the reader's reasons ("missing field `work`",
// "invalid type: string \"25\", expected u32", ...); callers put them into
// their own texts.
//
// Thread-safety: pure functions over values.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/json.h"
#include "models/record_table.h"

namespace vennic::creator {

using json::Json;
using json::OrderedJson;

struct OpeningStage {
  std::string title;
  std::string text;
  bool operator==(const OpeningStage&) const = default;
};

struct PhotoAnalysis {
  std::string appearance;
  std::string clothing;
  std::uint32_t age = 0;
  bool operator==(const PhotoAnalysis&) const = default;
};

struct QuickCharacterDraft {
  std::string name;
  std::uint32_t age = 0;
  std::string gender;
  std::string description;
  std::string personality;
  std::string scenario;
  std::vector<OpeningStage> openings;
  std::string first_mes;
  std::vector<std::string> tags;
  bool operator==(const QuickCharacterDraft&) const = default;
};

struct AiEditDraft {
  std::string name;
  std::optional<std::uint32_t> age;
  std::optional<std::string> gender;
  std::string description;
  std::string personality;
  std::string scenario;
  std::vector<OpeningStage> openings;
  std::string first_mes;
  std::vector<std::string> tags;
  bool operator==(const AiEditDraft&) const = default;
};

struct PersonalityOption {
  std::string title;
  std::string personality;
  std::string behavior;
  std::string style;
  std::string work;
  std::string legend;
  std::string intimate;
  bool operator==(const PersonalityOption&) const = default;
};

struct PersonalityOptions {
  std::vector<PersonalityOption> options;
  bool operator==(const PersonalityOptions&) const = default;
};

struct SituationOptions {
  std::vector<std::string> situations;
  bool operator==(const SituationOptions&) const = default;
};

struct RelationSuggestion {
  std::string her;
  std::string user;
  std::string marital;
  bool operator==(const RelationSuggestion&) const = default;
};

struct FinalCharacter {
  std::string description;
  std::string personality;
  std::string scenario;
  std::vector<OpeningStage> openings;
  std::string first_mes;
  std::vector<std::string> tags;
  bool operator==(const FinalCharacter&) const = default;
};

// Every key is required.
struct CreatorContext {
  std::string name;
  std::uint8_t age = 0;
  bool nsfw = false;
  std::string gender;
  std::string brief;
  std::string appearance;
  std::string clothing;
  std::string relation_her;
  std::string relation_user;
  std::string marital_status;
  std::string situation;
  std::string story_direction;
  std::string character_direction;
  bool operator==(const CreatorContext&) const = default;
};

// The first nine keys are required.
struct SaveCharacterRequest {
  std::string name;
  std::uint32_t age = 0;
  bool nsfw = false;
  std::string gender;
  std::string image;
  std::string description;
  std::string personality;
  std::string scenario;
  std::string first_mes;
  std::vector<std::string> alternate_greetings;
  std::vector<std::string> tags;
  bool operator==(const SaveCharacterRequest&) const = default;
};

// Reading from a parsed value (command arguments, and the second step of
// reading a model answer).
[[nodiscard]] std::expected<OpeningStage, std::string> read_opening_stage(const Json& v);
[[nodiscard]] std::expected<PhotoAnalysis, std::string> read_photo_analysis(const Json& v);
[[nodiscard]] std::expected<QuickCharacterDraft, std::string> read_quick_draft(const Json& v);
[[nodiscard]] std::expected<AiEditDraft, std::string> read_ai_edit_draft(const Json& v);
[[nodiscard]] std::expected<PersonalityOption, std::string> read_personality_option(const Json& v);
[[nodiscard]] std::expected<PersonalityOptions, std::string> read_personality_options(const Json& v);
[[nodiscard]] std::expected<SituationOptions, std::string> read_situation_options(const Json& v);
[[nodiscard]] std::expected<RelationSuggestion, std::string> read_relation_suggestion(const Json& v);
[[nodiscard]] std::expected<FinalCharacter, std::string> read_final_character(const Json& v);
[[nodiscard]] std::expected<CreatorContext, std::string> read_creator_context(const Json& v);
[[nodiscard]] std::expected<SaveCharacterRequest, std::string> read_save_request(const Json& v);

// The reader of a record type, for generic callers (parse_json).
template <class T>
struct RecordReader;
#define VENNIC_CREATOR_READER(T, fn)                                           \
  template <>                                                                  \
  struct RecordReader<T> {                                                     \
    static std::expected<T, std::string> read(const Json& v) { return fn(v); } \
  }
VENNIC_CREATOR_READER(OpeningStage, read_opening_stage);
VENNIC_CREATOR_READER(PhotoAnalysis, read_photo_analysis);
VENNIC_CREATOR_READER(QuickCharacterDraft, read_quick_draft);
VENNIC_CREATOR_READER(AiEditDraft, read_ai_edit_draft);
VENNIC_CREATOR_READER(PersonalityOption, read_personality_option);
VENNIC_CREATOR_READER(PersonalityOptions, read_personality_options);
VENNIC_CREATOR_READER(SituationOptions, read_situation_options);
VENNIC_CREATOR_READER(RelationSuggestion, read_relation_suggestion);
VENNIC_CREATOR_READER(FinalCharacter, read_final_character);
VENNIC_CREATOR_READER(CreatorContext, read_creator_context);
VENNIC_CREATOR_READER(SaveCharacterRequest, read_save_request);
#undef VENNIC_CREATOR_READER

// Reading from a model's JSON text: the last of repeated keys counts, then
// the value reader.
template <class T>
[[nodiscard]] std::expected<T, std::string> read_record_text(std::string_view text) {
  auto doc = json::parse_last_key_wins(text);
  if (!doc) return std::unexpected(doc.error());
  return RecordReader<T>::read(*doc);
}

// The compact form's tree (command results).
[[nodiscard]] OrderedJson to_json(const OpeningStage& v);
[[nodiscard]] OrderedJson to_json(const PhotoAnalysis& v);
[[nodiscard]] OrderedJson to_json(const QuickCharacterDraft& v);
[[nodiscard]] OrderedJson to_json(const AiEditDraft& v);
[[nodiscard]] OrderedJson to_json(const PersonalityOption& v);
[[nodiscard]] OrderedJson to_json(const PersonalityOptions& v);
[[nodiscard]] OrderedJson to_json(const SituationOptions& v);
[[nodiscard]] OrderedJson to_json(const RelationSuggestion& v);
[[nodiscard]] OrderedJson to_json(const FinalCharacter& v);
[[nodiscard]] OrderedJson to_json(const CreatorContext& v);
[[nodiscard]] OrderedJson to_json(const SaveCharacterRequest& v);

// Pretty form of the two drafts (the refinement prompts): two spaces per
// level, ": " between key and value, one member or element per line, [] for
// an empty list, no line break at the end.
[[nodiscard]] std::string to_pretty_json(const QuickCharacterDraft& v);
[[nodiscard]] std::string to_pretty_json(const AiEditDraft& v);

// The keys of every creator record, for the command contract.
[[nodiscard]] std::vector<models::RecordKeys> describe_records();

}  // namespace vennic::creator
