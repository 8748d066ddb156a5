/*
 * Turns JSON values into the creator's records and back, driven by one compile-time table of keys
 * and members per record. A public reader enters `read_any`, which walks the table and passes each
 * value it finds to the `read_value` overload for the member's type; lists and nested records lead
 * back into `read_any`. The first failure travels outward as text and gains a key at each record
 * level. Writers and key descriptions use the same tables, so an edit to a table changes reading,
 * writing and the described keys together. No state is kept between calls.
 */
#include "creator/records.h"

#include <limits>
#include <tuple>

#include <fmt/format.h>

#include "models/record_table.h"

namespace vennic::creator {
namespace {

// The keys of the two drafts (the quick one and the AI edit's), which differ
// only in the types of age and gender.
template <class R>
constexpr auto draft_fields() {
  using models::field;
  // The member pointers come from `R`, so one list serves both drafts, and the member's type
  // decides how a value is read. No entry is marked required, so an empty object reads as a draft
  // of defaults.
  return std::tuple{
      field("name", &R::name),
      field("age", &R::age),
      field("gender", &R::gender),
      field("description", &R::description),
      field("personality", &R::personality),
      field("scenario", &R::scenario),
      field("openings", &R::openings),
      field("firstMes", &R::first_mes),
      field("tags", &R::tags),
  };
}

}  // namespace
}  // namespace vennic::creator

// The tables: keys in the order of the JSON form; `true` marks a required key.
namespace vennic::models {

// The specialisations belong to the namespace of the primary template and must stand before the
// readers below, which use them. Entry order is part of the format: ["t","x"] reads as title "t"
// and text "x", so swapping two entries changes what an array means.
template <>
struct RecordTable<creator::OpeningStage> {
  using R = creator::OpeningStage;
  // Shown to callers in type errors, such as "expected struct OpeningStage".
  static constexpr std::string_view name = "OpeningStage";
  static constexpr auto fields = std::tuple{
      field("title", &R::title),
      field("text", &R::text),
  };
};

template <>
struct RecordTable<creator::PhotoAnalysis> {
  using R = creator::PhotoAnalysis;
  static constexpr std::string_view name = "PhotoAnalysis";
  static constexpr auto fields = std::tuple{
      field("appearance", &R::appearance),
      field("clothing", &R::clothing),
      field("age", &R::age),
  };
};

template <>
struct RecordTable<creator::QuickCharacterDraft> {
  static constexpr std::string_view name = "QuickCharacterDraft";
  static constexpr auto fields = creator::draft_fields<creator::QuickCharacterDraft>();
};

// Same keys as the quick draft, but `age` and `gender` are optionals here, so null is accepted for
// them and refused in the quick draft.
template <>
struct RecordTable<creator::AiEditDraft> {
  static constexpr std::string_view name = "AiEditDraft";
  static constexpr auto fields = creator::draft_fields<creator::AiEditDraft>();
};

template <>
struct RecordTable<creator::PersonalityOption> {
  using R = creator::PersonalityOption;
  static constexpr std::string_view name = "PersonalityOption";
  // The one key that may be missing stands last. An array may therefore have six or seven
  // elements; with five, `legend` is reported as missing.
  static constexpr auto fields = std::tuple{
      field("title", &R::title, true),       field("personality", &R::personality, true),
      field("behavior", &R::behavior, true), field("style", &R::style, true),
      field("work", &R::work, true),         field("legend", &R::legend, true),
      field("intimate", &R::intimate),
  };
};

// A missing list reads as empty, but an option inside it that lacks a required key refuses the
// whole list.
template <>
struct RecordTable<creator::PersonalityOptions> {
  using R = creator::PersonalityOptions;
  static constexpr std::string_view name = "PersonalityOptions";
  static constexpr auto fields = std::tuple{
      field("options", &R::options),
  };
};

template <>
struct RecordTable<creator::SituationOptions> {
  using R = creator::SituationOptions;
  static constexpr std::string_view name = "SituationOptions";
  static constexpr auto fields = std::tuple{
      field("situations", &R::situations),
  };
};

template <>
struct RecordTable<creator::RelationSuggestion> {
  using R = creator::RelationSuggestion;
  static constexpr std::string_view name = "RelationSuggestion";
  static constexpr auto fields = std::tuple{
      field("her", &R::her),
      field("user", &R::user),
      field("marital", &R::marital),
  };
};

// Starts at `description`, without the name, age and gender of the drafts. An array written for a
// draft would therefore land in the wrong members here.
template <>
struct RecordTable<creator::FinalCharacter> {
  using R = creator::FinalCharacter;
  static constexpr std::string_view name = "FinalCharacter";
  static constexpr auto fields = std::tuple{
      field("description", &R::description), field("personality", &R::personality), field("scenario", &R::scenario),
      field("openings", &R::openings),       field("firstMes", &R::first_mes),      field("tags", &R::tags),
  };
};

// With every key required, an array must have exactly thirteen elements. `age` is eight bits wide
// in this record, so 255 is the largest value read.
template <>
struct RecordTable<creator::CreatorContext> {
  using R = creator::CreatorContext;
  static constexpr std::string_view name = "CreatorContext";
  static constexpr auto fields = std::tuple{
      field("name", &R::name, true),
      field("age", &R::age, true),
      field("nsfw", &R::nsfw, true),
      field("gender", &R::gender, true),
      field("brief", &R::brief, true),
      field("appearance", &R::appearance, true),
      field("clothing", &R::clothing, true),
      field("relationHer", &R::relation_her, true),
      field("relationUser", &R::relation_user, true),
      field("maritalStatus", &R::marital_status, true),
      field("situation", &R::situation, true),
      field("storyDirection", &R::story_direction, true),
      field("characterDirection", &R::character_direction, true),
  };
};

// The two lists come after the required keys, so an array may have nine to eleven elements. `age`
// is 32 bits wide here: 300 is read, while the creator context refuses it.
template <>
struct RecordTable<creator::SaveCharacterRequest> {
  using R = creator::SaveCharacterRequest;
  static constexpr std::string_view name = "SaveCharacterRequest";
  static constexpr auto fields = std::tuple{
      field("name", &R::name, true),
      field("age", &R::age, true),
      field("nsfw", &R::nsfw, true),
      field("gender", &R::gender, true),
      field("image", &R::image, true),
      field("description", &R::description, true),
      field("personality", &R::personality, true),
      field("scenario", &R::scenario, true),
      field("firstMes", &R::first_mes, true),
      field("alternateGreetings", &R::alternate_greetings),
      field("tags", &R::tags),
  };
};

}  // namespace vennic::models

namespace vennic::creator {
namespace {

using models::TableRecord;

// Declared ahead because `read_any` and the `read_value` overloads call each other for nested
// records.
template <TableRecord R>
std::expected<R, std::string> read_any(const Json& v);

// Reads at full width first and narrows only after the range check. A direct cast would turn 300
// into 44 without an error.
std::expected<std::uint8_t, std::string> read_u8(const Json& v) {
  auto n = json::read_u64(v);
  if (!n) {
    // Keep the width in the text of a negative number or a wrong type.
    if (v.is_number_integer()) return std::unexpected(json::invalid_value(v, "u8"));
    return std::unexpected(json::invalid_type(v, "u8"));
  }
  if (*n > std::numeric_limits<std::uint8_t>::max()) return std::unexpected(json::invalid_value(v, "u8"));
  return static_cast<std::uint8_t>(*n);
}

// Reads one value into its member; the error is the reader's reason. Only
// an optional takes null (as absent).
template <class T>
std::expected<void, std::string> store(T& to, std::expected<T, std::string> r) {
  // The member is assigned only on success, so a refused value leaves it as it was.
  if (!r) return std::unexpected(std::move(r.error()));
  to = std::move(*r);
  return {};
}
// The member's exact type picks the overload. A non-const reference does not bind to another
// number type, so a member of a new type fails to compile until it gets its own overload.
std::expected<void, std::string> read_value(std::string& to, const Json& v) { return store(to, json::read_string(v)); }
std::expected<void, std::string> read_value(std::uint32_t& to, const Json& v) { return store(to, json::read_u32(v)); }
std::expected<void, std::string> read_value(std::uint8_t& to, const Json& v) { return store(to, read_u8(v)); }
std::expected<void, std::string> read_value(bool& to, const Json& v) { return store(to, json::read_bool(v)); }
template <TableRecord R>
std::expected<void, std::string> read_value(R& to, const Json& v) {
  // A nested failure collects keys from the inside out, for example "... at key `title` at key
  // `openings`". The position within a list is not part of the text.
  return store(to, read_any<R>(v));
}
template <class T>
std::expected<void, std::string> read_value(std::optional<T>& to, const Json& v) {
  if (v.is_null()) {
    to = std::nullopt;
    return {};
  }
  // Read into a local first, so the optional keeps its old content if the value is refused.
  T value{};
  if (auto r = read_value(value, v); !r) return r;
  to = std::move(value);
  return {};
}
template <class T>
std::expected<void, std::string> read_value(std::vector<T>& to, const Json& v) {
  if (!v.is_array()) return std::unexpected(json::invalid_type(v, "a sequence"));
  // Filled aside and moved over after the last element, so a bad element never leaves a half-read
  // list in the record.
  std::vector<T> out;
  out.reserve(v.size());
  for (const auto& item : v) {
    T value{};
    if (auto r = read_value(value, item); !r) return r;
    out.push_back(std::move(value));
  }
  to = std::move(out);
  return {};
}

// The table walked in key order: an object by key, an array by position.
template <TableRecord R>
std::expected<R, std::string> read_any(const Json& v) {
  constexpr std::size_t count = models::field_count<R>();
  if (!v.is_object() && !v.is_array())
    return std::unexpected(json::invalid_type(v, fmt::format("struct {}", models::RecordTable<R>::name)));
  // Only arrays have a limit: for the three fields of `PhotoAnalysis`, four elements are refused.
  // A shorter array goes on, and its missing positions are treated like missing keys.
  if (v.is_array() && v.size() > count)
    return std::unexpected(fmt::format("invalid length {}, expected at most {} elements in array", v.size(), count));
  // Value-initialised, so a key that is absent and not required leaves an empty text, an empty
  // list or the member's own initial value, such as age 0.
  R rec{};
  std::expected<void, std::string> result;
  std::size_t index = 0;
  models::for_each_field<R>([&](const auto& f) {
    // Advances for every field, found or not, which keeps the position in step with the table.
    const std::size_t i = index++;
    // A return leaves only the lambda, not the walk, so later fields must be passed over to keep
    // the first error. With two bad keys, the one earlier in the table is reported, whatever their
    // order in the JSON.
    if (!result) return;
    // A null pointer means the key is absent. A JSON null is a present value and goes on to
    // `read_value`, which decides whether to take it.
    const Json* value = nullptr;
    if (v.is_object()) {
      auto it = v.find(f.key);
      if (it != v.end()) value = &*it;
    } else if (i < v.size()) {
      value = &v[i];
    }
    if (value == nullptr) {
      // Names the key itself, so no "at key" is added at this level. An enclosing record still
      // adds its own: "missing field `work` at key `options`".
      if (f.required) result = std::unexpected(fmt::format("missing field `{}`", f.key));
      return;
    }
    if (auto r = read_value(rec.*f.member, *value); !r)
      result = std::unexpected(fmt::format("{} at key `{}`", r.error(), f.key));
  });
  if (!result) return std::unexpected(std::move(result.error()));
  return rec;
}

template <TableRecord R>
OrderedJson write_any(const R& rec) {
  return models::record_tree(rec);
}

std::string pretty(const OrderedJson& tree) { return tree.dump(2, ' ', false, OrderedJson::error_handler_t::replace); }

}  // namespace

// Each public reader fixes the record type, so the templates and tables can stay private to this
// file.
std::expected<OpeningStage, std::string> read_opening_stage(const Json& v) { return read_any<OpeningStage>(v); }
std::expected<PhotoAnalysis, std::string> read_photo_analysis(const Json& v) { return read_any<PhotoAnalysis>(v); }
std::expected<QuickCharacterDraft, std::string> read_quick_draft(const Json& v) {
  return read_any<QuickCharacterDraft>(v);
}
std::expected<AiEditDraft, std::string> read_ai_edit_draft(const Json& v) { return read_any<AiEditDraft>(v); }
std::expected<PersonalityOption, std::string> read_personality_option(const Json& v) {
  return read_any<PersonalityOption>(v);
}
std::expected<PersonalityOptions, std::string> read_personality_options(const Json& v) {
  return read_any<PersonalityOptions>(v);
}
std::expected<SituationOptions, std::string> read_situation_options(const Json& v) {
  return read_any<SituationOptions>(v);
}
std::expected<RelationSuggestion, std::string> read_relation_suggestion(const Json& v) {
  return read_any<RelationSuggestion>(v);
}
std::expected<FinalCharacter, std::string> read_final_character(const Json& v) { return read_any<FinalCharacter>(v); }
std::expected<CreatorContext, std::string> read_creator_context(const Json& v) { return read_any<CreatorContext>(v); }
std::expected<SaveCharacterRequest, std::string> read_save_request(const Json& v) {
  return read_any<SaveCharacterRequest>(v);
}

OrderedJson to_json(const OpeningStage& v) { return write_any(v); }
OrderedJson to_json(const PhotoAnalysis& v) { return write_any(v); }
OrderedJson to_json(const QuickCharacterDraft& v) { return write_any(v); }
OrderedJson to_json(const AiEditDraft& v) { return write_any(v); }
OrderedJson to_json(const PersonalityOption& v) { return write_any(v); }
OrderedJson to_json(const PersonalityOptions& v) { return write_any(v); }
OrderedJson to_json(const SituationOptions& v) { return write_any(v); }
OrderedJson to_json(const RelationSuggestion& v) { return write_any(v); }
OrderedJson to_json(const FinalCharacter& v) { return write_any(v); }
OrderedJson to_json(const CreatorContext& v) { return write_any(v); }
OrderedJson to_json(const SaveCharacterRequest& v) { return write_any(v); }

std::string to_pretty_json(const QuickCharacterDraft& v) { return pretty(write_any(v)); }
std::string to_pretty_json(const AiEditDraft& v) { return pretty(write_any(v)); }

// A new record must be added here by hand: leaving it out still compiles, and its keys are then
// absent from the list.
std::vector<models::RecordKeys> describe_records() {
  return {
      models::describe_record<OpeningStage>(),         models::describe_record<PhotoAnalysis>(),
      models::describe_record<QuickCharacterDraft>(),  models::describe_record<AiEditDraft>(),
      models::describe_record<PersonalityOption>(),    models::describe_record<PersonalityOptions>(),
      models::describe_record<SituationOptions>(),     models::describe_record<RelationSuggestion>(),
      models::describe_record<FinalCharacter>(),       models::describe_record<CreatorContext>(),
      models::describe_record<SaveCharacterRequest>(),
  };
}

}  // namespace vennic::creator
