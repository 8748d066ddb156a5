// The wizard's model commands: relations, opening situations, personality
// variants and the final character, each one text-model request built on
// the context block of everything the wizard gathered.
//
// Adults only: a context asking for adult content with an age under 18 is
// refused before any model request. With adult content on, the mature
// lines of the prompts end with the adult sentence of the quick prompts.
//
// Thread-safety: the builders are pure; the commands may run at once.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "creator/records.h"
#include "state/app_state.h"

namespace vennic::creator {

inline constexpr double kRelationsTemperature = 0.9;
inline constexpr std::uint32_t kRelationsMaxTokens = 500;
inline constexpr double kSituationsTemperature = 0.95;
inline constexpr std::uint32_t kSituationsMaxTokens = 800;
inline constexpr double kPersonalitiesTemperature = 0.95;
inline constexpr std::uint32_t kPersonalitiesMaxTokens = 3200;
inline constexpr double kFinalTemperature = 0.8;
inline constexpr std::uint32_t kFinalMaxTokens = 4200;
inline constexpr std::size_t kFinalMaxOpenings = 4;

// The 13-line context block.
[[nodiscard]] std::string context_text(const CreatorContext& c);
// The phrase of a story or character direction key (compared unchanged).
[[nodiscard]] std::string_view direction_label(std::string_view key);

[[nodiscard]] std::string relations_prompt(const CreatorContext& c);
[[nodiscard]] std::string situations_prompt(const CreatorContext& c);
[[nodiscard]] std::string personalities_prompt(const CreatorContext& c);
[[nodiscard]] std::string final_prompt(const CreatorContext& c, const PersonalityOption& p);

[[nodiscard]] std::expected<RelationSuggestion, std::string> suggest_relations(state::AppState& st,
                                                                               const CreatorContext& c);
[[nodiscard]] std::expected<SituationOptions, std::string> suggest_situations(state::AppState& st,
                                                                              const CreatorContext& c);
[[nodiscard]] std::expected<PersonalityOptions, std::string> suggest_personalities(state::AppState& st,
                                                                                   const CreatorContext& c);
[[nodiscard]] std::expected<FinalCharacter, std::string> generate_final_character(state::AppState& st,
                                                                                  const CreatorContext& c,
                                                                                  const PersonalityOption& p);

}  // namespace vennic::creator
