/*
 * Builds prompts from the context the wizard gathered and turns the model's answers into typed
 * records. A command makes its prompt text and passes it to ask, which applies the age rule,
 * registers for cancellation, loads settings and key, and sends one request. The four prompts all
 * embed context_text, so a change to that block reaches each of them. The final character takes
 * one more step, in which its openings are normalised and a result without an opening is refused.
 */
#include "creator/wizard.h"

#include <fmt/format.h>

#include "creator/draft_rules.h"
#include "creator/prompt_texts.h"
#include "creator/request.h"
#include "models/utf8.h"

namespace vennic::creator {
namespace {

struct GenderWords {
  std::string_view noun, subject, object;
};

GenderWords words(const CreatorContext& c) {
  // The comparison is exact, so "Male" or an empty gender gets the female words. relations_prompt
  // repeats this test for its lower-case pronoun; the two must change together or a prompt would
  // mix genders.
  if (c.gender == "male") return {"man", "He", "him"};
  return {"woman", "She", "her"};
}

std::string trimmed(std::string_view s) { return std::string(utf8::trim(s)); }

// A mature-content instruction with adult content on ends with the adult
// sentence (after a full stop of its own when it has none).
std::string adult(std::string_view sentence, bool nsfw) {
  // With the flag off the sentence comes back unchanged, so callers can choose their On or Off
  // text and pass it here with the same flag.
  if (!nsfw) return std::string(sentence);
  // "Be bold" and "Be bold." both become "Be bold." followed by a space and the adult sentence.
  return fmt::format("{}{} {}", sentence, sentence.ends_with('.') ? "" : ".", kAdultSentence);
}

// The common flow: refusal of a minor, preamble, one request, the record.
template <class T>
std::expected<T, std::string> ask(state::AppState& st, const CreatorContext& c, std::string_view system,
                                  const std::string& user, double temperature, std::uint32_t max_tokens) {
  // The refusal comes first, so a refused context registers nothing and reads neither the database
  // nor the key.
  if (refused_as_minor(c.nsfw, c.age)) return std::unexpected(std::string(kAdultOnly));
  // Must live until generate_json has returned: its destructor removes the registration, and after
  // that cancel_creator could no longer reach this request.
  RequestScope scope(st);
  auto pre = run_preamble(st, scope);
  if (!pre) return std::unexpected(std::move(pre.error()));
  return generate_json<T>(st, *pre, system, user, temperature, max_tokens, scope);
}

}  // namespace

std::string context_text(const CreatorContext& c) {
  const auto w = words(c);
  // Kept in a named string because the view chosen at the end of the list points into it. A blank
  // brief is replaced by a fixed phrase, so the block does not end in an empty value.
  const std::string brief = trimmed(c.brief);
  // The values go in as an unnamed list, so their order is what ties them to the template; a line
  // moved in one must be moved in the other.
  return fill(kContextTemplate,
              {w.noun, c.name, std::to_string(c.age), adult(c.nsfw ? kContextMatureOn : kContextMatureOff, c.nsfw),
               trimmed(c.appearance), trimmed(c.clothing), w.subject, trimmed(c.relation_her), w.object,
               trimmed(c.relation_user), trimmed(c.marital_status), trimmed(c.situation), trimmed(c.story_direction),
               trimmed(c.character_direction), brief.empty() ? kContextNoBrief : std::string_view(brief)});
}

std::string_view direction_label(std::string_view key) {
  static constexpr std::pair<std::string_view, std::string_view> kLabels[] = {
      {"normal", kDirectionNormal},       {"romance", kDirectionRomance}, {"passion", kDirectionPassion},
      {"explicit", kDirectionExplicit},   {"kinky", kDirectionKinky},     {"shy", kDirectionShy},
      {"confident", kDirectionConfident}, {"bold", kDirectionBold},       {"free", kDirectionFree},
  };
  for (const auto& [k, label] : kLabels)
    if (k == key) return label;
  // An unknown, empty or differently cased key is no error and gets the general phrase.
  return kDirectionAny;
}

std::string relations_prompt(const CreatorContext& c) {
  const auto w = words(c);
  const std::string_view pronoun = c.gender == "male" ? "he" : "she";
  return fill(kRelationsTemplate, {context_text(c), pronoun, w.object});
}

std::string situations_prompt(const CreatorContext& c) {
  return fill(kSituationsTemplate, {context_text(c), direction_label(c.story_direction),
                                    adult(c.nsfw ? kSituationsAdultOn : kSituationsAdultOff, c.nsfw)});
}

std::string personalities_prompt(const CreatorContext& c) {
  // Uses the character direction, whereas the situations and the final prompt use the story
  // direction. The intimate sentence is passed whatever the nsfw flag says.
  return fill(kPersonalitiesTemplate, {context_text(c), direction_label(c.character_direction), kIntimateSentence});
}

std::string final_prompt(const CreatorContext& c, const PersonalityOption& p) {
  // The chosen variant's fields go in as given, without the trimming that context_text applies to
  // its free texts.
  std::string text = fill(kFinalTemplate, {context_text(c), p.title, p.personality, p.behavior, p.style, p.work,
                                           p.legend, p.intimate, direction_label(c.story_direction),
                                           adult(c.nsfw ? kFinalNsfwOn : kFinalNsfwOff, c.nsfw), words(c).noun});
  text += "\n\n";
  // Appended after the filling, so the format text is taken literally, whatever braces it holds.
  text += kOpeningFormat;
  return text;
}

std::expected<RelationSuggestion, std::string> suggest_relations(state::AppState& st, const CreatorContext& c) {
  // The prompt is built before ask applies the age rule; the builder has no side effects, so a
  // refusal wastes nothing but this string.
  return ask<RelationSuggestion>(st, c, kDesignerSystemPrompt, relations_prompt(c), kRelationsTemperature,
                                 kRelationsMaxTokens);
}

std::expected<SituationOptions, std::string> suggest_situations(state::AppState& st, const CreatorContext& c) {
  return ask<SituationOptions>(st, c, kSituationsSystemPrompt, situations_prompt(c), kSituationsTemperature,
                               kSituationsMaxTokens);
}

std::expected<PersonalityOptions, std::string> suggest_personalities(state::AppState& st, const CreatorContext& c) {
  return ask<PersonalityOptions>(st, c, kDesignerSystemPrompt, personalities_prompt(c), kPersonalitiesTemperature,
                                 kPersonalitiesMaxTokens);
}

std::expected<FinalCharacter, std::string> generate_final_character(state::AppState& st, const CreatorContext& c,
                                                                    const PersonalityOption& p) {
  auto answer = ask<FinalCharacter>(st, c, kFinalSystemPrompt, final_prompt(c, p), kFinalTemperature, kFinalMaxTokens);
  if (!answer) return answer;
  // Runs before the emptiness test, which must judge the normalised list. An answer that parsed
  // well can still end here with an error of its own, distinct from a parse error.
  normalize_opening_list(answer->openings, answer->first_mes, kFinalMaxOpenings);
  if (answer->openings.empty()) return std::unexpected(std::string(kNoOpening));
  return answer;
}

}  // namespace vennic::creator
