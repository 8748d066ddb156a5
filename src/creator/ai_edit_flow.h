// The AI edit of a simple card: the first draft from the stored card, the
// model's refinement merged field by field into the draft, and the apply
// that writes the merged draft back.
//
// The merge lets a new draft change texts but not the card's shape: the
// number of openings never grows, an absent generated header stays absent,
// and no tag of the base is lost.
//
// The apply is one BEGIN IMMEDIATE transaction from the reading of the card
// to the commit, so an edit, rename or translation landing meanwhile is
// neither overwritten nor mixed in; while a translation of the character
// runs it is refused (that translation would later store a translation of
// the old text).
//
// Thread-safety: start and apply use a connection of their own; the
// refinement is one model request under its own creator registration.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "card/card.h"
#include "creator/records.h"
#include "db/db.h"
#include "state/app_state.h"

namespace vennic::creator {

inline constexpr double kAiEditTemperature = 0.65;
inline constexpr std::uint32_t kAiEditMaxTokens = 6000;
inline constexpr std::string_view kBlankAiEditInstruction = "Напишите, что изменить в персонаже.";
inline constexpr std::string_view kTranslationRunning =
    "Сейчас идёт перевод этого персонажа. Дождитесь его окончания или отмените перевод, затем примените правку.";
inline constexpr std::string_view kVariantTitleTemplate = "Вариант {}";

struct StoredCard {
  json::Json raw;
  card::CardView view;
  std::string name;  // the `name` column: the listed name chats are titled with
  bool nsfw = false;
};

// The stored card of a character: "Персонаж не найден" or
// "Повреждён JSON карточки: " + the parser's text.
[[nodiscard]] std::expected<StoredCard, std::string> load_ai_edit_card(db::Connection& conn, std::string_view id);

// The draft of an eligible card, or the eligibility refusal.
[[nodiscard]] std::expected<AiEditDraft, std::string> ai_edit_draft_from_view(const card::CardView& view);

[[nodiscard]] std::string ai_edit_prompt(const AiEditDraft& draft, std::string_view instruction, bool nsfw);

[[nodiscard]] std::expected<AiEditDraft, std::string> normalize_ai_edit_draft(const AiEditDraft& candidate,
                                                                              const AiEditDraft& base, bool nsfw);

[[nodiscard]] std::expected<AiEditDraft, std::string> character_ai_edit_start(const state::AppState& st,
                                                                              std::string_view id);
[[nodiscard]] std::expected<AiEditDraft, std::string> character_ai_edit_refine(state::AppState& st, bool nsfw,
                                                                               const AiEditDraft& draft,
                                                                               std::string_view instruction);
[[nodiscard]] std::expected<void, std::string> apply_character_ai_edit(const state::AppState& st, std::string_view id,
                                                                       const AiEditDraft& draft);

}  // namespace vennic::creator
