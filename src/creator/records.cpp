#include "creator/records.h"

#include <array>
#include <limits>
#include <span>
#include <type_traits>
#include <variant>

#include <fmt/format.h>

namespace vennic::creator {
namespace {

template <class R>
using Member = std::variant<std::string R::*, std::uint32_t R::*, std::uint8_t R::*, bool R::*,
                            std::vector<std::string> R::*, std::optional<std::uint32_t> R::*,
                            std::optional<std::string> R::*, std::vector<OpeningStage> R::*,
                            std::vector<PersonalityOption> R::*>;

template <class R>
struct Field {
  std::string_view key;
  Member<R> member;
  bool required = false;
};

template <class R>
struct Table;

// The keys of the two drafts (the quick one and the AI edit's), which differ
// only in the types of age and gender.
template <class R>
std::array<Field<R>, 9> draft_fields() {
  return {{
      {"name", &R::name},
      {"age", &R::age},
      {"gender", &R::gender},
      {"description", &R::description},
      {"personality", &R::personality},
      {"scenario", &R::scenario},
      {"openings", &R::openings},
      {"firstMes", &R::first_mes},
      {"tags", &R::tags},
  }};
}

// The tables: keys in the order of the JSON form.
template <>
struct Table<OpeningStage> {
  static constexpr std::string_view name = "OpeningStage";
  static inline const std::array<Field<OpeningStage>, 2> fields = {{
      {"title", &OpeningStage::title},
      {"text", &OpeningStage::text},
  }};
};

template <>
struct Table<PhotoAnalysis> {
  static constexpr std::string_view name = "PhotoAnalysis";
  static inline const std::array<Field<PhotoAnalysis>, 3> fields = {{
      {"appearance", &PhotoAnalysis::appearance},
      {"clothing", &PhotoAnalysis::clothing},
      {"age", &PhotoAnalysis::age},
  }};
};

template <>
struct Table<QuickCharacterDraft> {
  using R = QuickCharacterDraft;
  static constexpr std::string_view name = "QuickCharacterDraft";
  static inline const std::array<Field<R>, 9> fields = draft_fields<R>();
};

template <>
struct Table<AiEditDraft> {
  using R = AiEditDraft;
  static constexpr std::string_view name = "AiEditDraft";
  static inline const std::array<Field<R>, 9> fields = draft_fields<R>();
};

template <>
struct Table<PersonalityOption> {
  using R = PersonalityOption;
  static constexpr std::string_view name = "PersonalityOption";
  static inline const std::array<Field<R>, 7> fields = {{
      {"title", &R::title, true},
      {"personality", &R::personality, true},
      {"behavior", &R::behavior, true},
      {"style", &R::style, true},
      {"work", &R::work, true},
      {"legend", &R::legend, true},
      {"intimate", &R::intimate},
  }};
};

template <>
struct Table<PersonalityOptions> {
  static constexpr std::string_view name = "PersonalityOptions";
  static inline const std::array<Field<PersonalityOptions>, 1> fields = {{
      {"options", &PersonalityOptions::options},
  }};
};

template <>
struct Table<SituationOptions> {
  static constexpr std::string_view name = "SituationOptions";
  static inline const std::array<Field<SituationOptions>, 1> fields = {{
      {"situations", &SituationOptions::situations},
  }};
};

template <>
struct Table<RelationSuggestion> {
  static constexpr std::string_view name = "RelationSuggestion";
  static inline const std::array<Field<RelationSuggestion>, 3> fields = {{
      {"her", &RelationSuggestion::her},
      {"user", &RelationSuggestion::user},
      {"marital", &RelationSuggestion::marital},
  }};
};

template <>
struct Table<FinalCharacter> {
  using R = FinalCharacter;
  static constexpr std::string_view name = "FinalCharacter";
  static inline const std::array<Field<R>, 6> fields = {{
      {"description", &R::description},
      {"personality", &R::personality},
      {"scenario", &R::scenario},
      {"openings", &R::openings},
      {"firstMes", &R::first_mes},
      {"tags", &R::tags},
  }};
};

template <>
struct Table<CreatorContext> {
  using R = CreatorContext;
  static constexpr std::string_view name = "CreatorContext";
  static inline const std::array<Field<R>, 13> fields = {{
      {"name", &R::name, true},
      {"age", &R::age, true},
      {"nsfw", &R::nsfw, true},
      {"gender", &R::gender, true},
      {"brief", &R::brief, true},
      {"appearance", &R::appearance, true},
      {"clothing", &R::clothing, true},
      {"relationHer", &R::relation_her, true},
      {"relationUser", &R::relation_user, true},
      {"maritalStatus", &R::marital_status, true},
      {"situation", &R::situation, true},
      {"storyDirection", &R::story_direction, true},
      {"characterDirection", &R::character_direction, true},
  }};
};

template <>
struct Table<SaveCharacterRequest> {
  using R = SaveCharacterRequest;
  static constexpr std::string_view name = "SaveCharacterRequest";
  static inline const std::array<Field<R>, 11> fields = {{
      {"name", &R::name, true},
      {"age", &R::age, true},
      {"nsfw", &R::nsfw, true},
      {"gender", &R::gender, true},
      {"image", &R::image, true},
      {"description", &R::description, true},
      {"personality", &R::personality, true},
      {"scenario", &R::scenario, true},
      {"firstMes", &R::first_mes, true},
      {"alternateGreetings", &R::alternate_greetings},
      {"tags", &R::tags},
  }};
};

template <class R>
std::expected<R, std::string> read_any(const Json& v);

template <class T>
std::expected<std::vector<T>, std::string> read_list(const Json& v) {
  if (!v.is_array()) return std::unexpected(json::invalid_type(v, "a sequence"));
  std::vector<T> out;
  out.reserve(v.size());
  for (const auto& item : v) {
    std::expected<T, std::string> r;
    if constexpr (std::is_same_v<T, std::string>) {
      r = json::read_string(item);
    } else {
      r = read_any<T>(item);
    }
    if (!r) return std::unexpected(std::move(r.error()));
    out.push_back(std::move(*r));
  }
  return out;
}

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

// Reads one value into its member; the error is the reader's reason.
template <class R>
std::expected<void, std::string> assign(R& rec, const Member<R>& member, const Json& v) {
  return std::visit(
      [&](auto ptr) -> std::expected<void, std::string> {
        using T = std::remove_cvref_t<decltype(rec.*ptr)>;
        std::expected<T, std::string> r;
        if constexpr (std::is_same_v<T, std::string>) {
          r = json::read_string(v);
        } else if constexpr (std::is_same_v<T, std::uint32_t>) {
          r = json::read_u32(v);
        } else if constexpr (std::is_same_v<T, std::uint8_t>) {
          r = read_u8(v);
        } else if constexpr (std::is_same_v<T, bool>) {
          r = json::read_bool(v);
        } else if constexpr (std::is_same_v<T, std::optional<std::uint32_t>>) {
          if (v.is_null()) {
            r = std::nullopt;
          } else if (auto n = json::read_u32(v)) {
            r = *n;
          } else {
            r = std::unexpected(std::move(n.error()));
          }
        } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
          if (v.is_null()) {
            r = std::nullopt;
          } else if (auto s = json::read_string(v)) {
            r = std::move(*s);
          } else {
            r = std::unexpected(std::move(s.error()));
          }
        } else {
          r = read_list<typename T::value_type>(v);
        }
        if (!r) return std::unexpected(std::move(r.error()));
        rec.*ptr = std::move(*r);
        return {};
      },
      member);
}

template <class R>
std::expected<R, std::string> read_any(const Json& v) {
  const auto& fields = Table<R>::fields;
  R rec{};
  if (v.is_object()) {
    for (const auto& f : fields) {
      auto it = v.find(f.key);
      if (it == v.end()) {
        if (f.required) return std::unexpected(fmt::format("missing field `{}`", f.key));
        continue;
      }
      if (auto r = assign(rec, f.member, *it); !r)
        return std::unexpected(fmt::format("{} at key `{}`", r.error(), f.key));
    }
    return rec;
  }
  if (v.is_array()) {
    if (v.size() > fields.size())
      return std::unexpected(
          fmt::format("invalid length {}, expected at most {} elements in array", v.size(), fields.size()));
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i >= v.size()) {
        if (fields[i].required) return std::unexpected(fmt::format("missing field `{}`", fields[i].key));
        continue;
      }
      if (auto r = assign(rec, fields[i].member, v[i]); !r)
        return std::unexpected(fmt::format("{} at key `{}`", r.error(), fields[i].key));
    }
    return rec;
  }
  return std::unexpected(json::invalid_type(v, fmt::format("struct {}", Table<R>::name)));
}

template <class R>
OrderedJson write_any(const R& rec);

template <class R>
OrderedJson value_of(const R& rec, const Member<R>& member) {
  return std::visit(
      [&](auto ptr) -> OrderedJson {
        const auto& value = rec.*ptr;
        using T = std::remove_cvref_t<decltype(value)>;
        if constexpr (std::is_same_v<T, std::optional<std::uint32_t>> ||
                      std::is_same_v<T, std::optional<std::string>>) {
          if (!value) return nullptr;
          return *value;
        } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
          OrderedJson a = OrderedJson::array();
          for (const auto& s : value) a.push_back(s);
          return a;
        } else if constexpr (std::is_same_v<T, std::vector<OpeningStage>> ||
                             std::is_same_v<T, std::vector<PersonalityOption>>) {
          OrderedJson a = OrderedJson::array();
          for (const auto& item : value) a.push_back(write_any(item));
          return a;
        } else {
          return value;
        }
      },
      member);
}

template <class R>
OrderedJson write_any(const R& rec) {
  OrderedJson o = OrderedJson::object();
  for (const auto& f : Table<R>::fields) o[std::string(f.key)] = value_of(rec, f.member);
  return o;
}

std::string pretty(const OrderedJson& tree) { return tree.dump(2, ' ', false, OrderedJson::error_handler_t::replace); }

}  // namespace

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
std::expected<FinalCharacter, std::string> read_final_character(const Json& v) {
  return read_any<FinalCharacter>(v);
}
std::expected<CreatorContext, std::string> read_creator_context(const Json& v) {
  return read_any<CreatorContext>(v);
}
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

}  // namespace vennic::creator
