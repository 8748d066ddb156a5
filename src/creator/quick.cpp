/*
 * Builds the photo and quick-creation prompts, sends them and cleans up the answers. Each command
 * opens a RequestScope, runs the preamble for settings and key, and makes one model call tied to
 * that scope. Both draft commands end in normalize_quick_draft, so a created and a refined draft
 * obey the same rules. The prompt builders do no requests and can be called on their own.
 */
#include "creator/quick.h"

#include <fmt/format.h>

#include "card/card.h"
#include "creator/draft_rules.h"
#include "creator/prompt_texts.h"
#include "creator/request.h"
#include "models/utf8.h"
#include "nanogpt/vision.h"

namespace vennic::creator {
namespace {

// The result is a view into `s` or of a constant, so the text behind `s` must outlive it.
std::string_view or_not_specified(std::string_view s) {
  const std::string_view t = utf8::trim(s);
  return t.empty() ? kNotSpecified : t;
}

std::string with_opening_format(std::string text) {
  text += "\n\n";
  text += kOpeningFormat;
  return text;
}

}  // namespace

// The number becomes a temporary string that lives until the end of the full expression, by which
// time fill has copied it. A blank clothing and age 29 end the block with "Clothing: not
// specified" and "Estimated age: 29".
std::string photo_block(const PhotoAnalysis& a) {
  return fill(kPhotoBlockTemplate,
              {or_not_specified(a.appearance), or_not_specified(a.clothing), std::to_string(a.age)});
}

std::string_view mature_sentence(bool nsfw) { return nsfw ? kMatureOn : kMatureOff; }

// The brief is only trimmed, since quick_create_character has already refused a blank one. A "{}"
// typed by the player stays as typed.
std::string quick_draft_prompt(std::string_view brief, bool nsfw, const PhotoAnalysis& analysis) {
  return with_opening_format(
      fill(kQuickDraftTemplate, {photo_block(analysis), utf8::trim(brief), mature_sentence(nsfw), kQuickRules}));
}

// Unlike creation, a refinement accepts a blank brief and sends "not specified", because the draft
// already carries the character.
std::string quick_refine_prompt(std::string_view brief, bool nsfw, const PhotoAnalysis& analysis,
                                const QuickCharacterDraft& draft, std::string_view instruction) {
  return with_opening_format(
      fill(kQuickRefineTemplate, {photo_block(analysis), or_not_specified(brief), to_pretty_json(draft),
                                  utf8::trim(instruction), mature_sentence(nsfw), kQuickRules}));
}

std::expected<QuickCharacterDraft, std::string> normalize_quick_draft(QuickCharacterDraft d, bool nsfw) {
  d.name = std::string(utf8::trim(d.name));
  if (d.name.empty()) d.name = card::kUnnamed;
  d.gender = normalize_gender(d.gender);
  d.description = std::string(utf8::trim(d.description));
  d.personality = std::string(utf8::trim(d.personality));
  d.scenario = std::string(utf8::trim(d.scenario));
  normalize_opening_list(d.openings, d.first_mes, kQuickMaxOpenings);
  if (d.openings.empty()) return std::unexpected(std::string(kNoOpening));
  // Starting from an empty list makes the model's tags distinct among themselves, not just against
  // earlier ones.
  std::vector<std::string> tags;
  append_distinct_tags(tags, d.tags, kMaxModelTags);
  // Runs after the cap, so an added NSFW tag can be the thirteenth and is never cut off by the
  // limit of 12.
  apply_nsfw_tag(tags, nsfw);
  d.tags = std::move(tags);
  // Refuses the draft and leaves the age alone: 17 fails with nsfw set and passes without it.
  if (refused_as_minor(nsfw, d.age)) return std::unexpected(std::string(kAdultOnly));
  return d;
}

std::expected<PhotoAnalysis, std::string> analyze_photo(state::AppState& st, std::string_view image) {
  // Declared first, so the registration covers the preamble and the model call, and ends on every
  // return path.
  RequestScope scope(st);
  auto pre = run_preamble(st, scope);
  if (!pre) return std::unexpected(std::move(pre.error()));
  auto answer = nanogpt::complete_vision_cancellable(*st.client, nanogpt::base_url(pre->settings.base_url), pre->key,
                                                     kDefaultTextModel, image, kPhotoAnalysisPrompt, kPhotoMaxTokens,
                                                     scope.token());
  if (!answer) return std::unexpected(std::move(answer.error()));
  auto analysis = parse_json<PhotoAnalysis>(*answer);
  if (!analysis) return analysis;
  // The prompt asks for at most 100 but the model may exceed it; an answer of 140 becomes 100.
  if (analysis->age > kPhotoAgeCap) analysis->age = kPhotoAgeCap;
  return analysis;
}

std::expected<QuickCharacterDraft, std::string> quick_create_character(state::AppState& st, std::string_view brief,
                                                                       bool nsfw, const PhotoAnalysis& analysis) {
  RequestScope scope(st);
  auto pre = run_preamble(st, scope);
  if (!pre) return std::unexpected(std::move(pre.error()));
  // Checked after the preamble, so a preamble error is reported ahead of a blank brief, but still
  // before any model request.
  if (utf8::is_blank(brief)) return std::unexpected(std::string(kBlankBrief));
  auto draft =
      generate_json<QuickCharacterDraft>(st, *pre, kQuickSystemPrompt, quick_draft_prompt(brief, nsfw, analysis),
                                         kQuickCreateTemperature, kQuickMaxTokens, scope);
  if (!draft) return draft;
  return normalize_quick_draft(std::move(*draft), nsfw);
}

std::expected<QuickCharacterDraft, std::string> quick_refine_character(state::AppState& st, std::string_view brief,
                                                                       bool nsfw, const PhotoAnalysis& analysis,
                                                                       const QuickCharacterDraft& draft,
                                                                       std::string_view instruction) {
  // Checked before the scope is opened, so a blank instruction returns without registering a
  // request.
  const std::string_view trimmed = utf8::trim(instruction);
  if (trimmed.empty()) return std::unexpected(std::string(kBlankQuickInstruction));
  RequestScope scope(st);
  auto pre = run_preamble(st, scope);
  if (!pre) return std::unexpected(std::move(pre.error()));
  auto answer = generate_json<QuickCharacterDraft>(st, *pre, kQuickSystemPrompt,
                                                   quick_refine_prompt(brief, nsfw, analysis, draft, trimmed),
                                                   kQuickRefineTemperature, kQuickMaxTokens, scope);
  if (!answer) return answer;
  // The answer replaces the draft as a whole and nothing is merged from the old one, which is why
  // the prompt asks for the complete updated draft.
  return normalize_quick_draft(std::move(*answer), nsfw);
}

}  // namespace vennic::creator
