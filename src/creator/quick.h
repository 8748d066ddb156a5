// Photo analysis and quick creation: a vision model describes the photo,
// then one text-model request drafts a whole character from that
// description and a short brief, and later requests refine the draft.
//
// Nothing is stored; each command reads the settings and the key anew and
// runs one model request under its own creator registration (see
// creator/request.h).
//
// Thread-safety: the commands may run at once; the builders are pure.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "creator/records.h"
#include "state/app_state.h"

namespace vennic::creator {

inline constexpr std::uint32_t kPhotoMaxTokens = 500;
inline constexpr std::uint32_t kPhotoAgeCap = 100;
inline constexpr double kQuickCreateTemperature = 0.9;
inline constexpr double kQuickRefineTemperature = 0.65;
inline constexpr std::uint32_t kQuickMaxTokens = 3800;
inline constexpr std::size_t kQuickMaxOpenings = 3;
inline constexpr std::size_t kMaxModelTags = 12;

inline constexpr std::string_view kBlankBrief = "Опишите персонажа — без этого ИИ не сможет собрать карточку.";
inline constexpr std::string_view kBlankQuickInstruction = "Напишите, что поправить в персонаже.";

// The three-line photo block ("not specified" for a blank appearance or
// clothing).
[[nodiscard]] std::string photo_block(const PhotoAnalysis& analysis);
[[nodiscard]] std::string_view mature_sentence(bool nsfw);

[[nodiscard]] std::string quick_draft_prompt(std::string_view brief, bool nsfw, const PhotoAnalysis& analysis);
[[nodiscard]] std::string quick_refine_prompt(std::string_view brief, bool nsfw, const PhotoAnalysis& analysis,
                                              const QuickCharacterDraft& draft, std::string_view instruction);

// Name, gender, texts, openings (1 to 3), tags and the NSFW tag; fails with
// kNoOpening when no opening can be made, and with kAdultOnly when
// an adult-content draft is under 18.
[[nodiscard]] std::expected<QuickCharacterDraft, std::string> normalize_quick_draft(QuickCharacterDraft draft,
                                                                                    bool nsfw);

[[nodiscard]] std::expected<PhotoAnalysis, std::string> analyze_photo(state::AppState& st, std::string_view image);
[[nodiscard]] std::expected<QuickCharacterDraft, std::string> quick_create_character(state::AppState& st,
                                                                                     std::string_view brief, bool nsfw,
                                                                                     const PhotoAnalysis& analysis);
[[nodiscard]] std::expected<QuickCharacterDraft, std::string> quick_refine_character(state::AppState& st,
                                                                                     std::string_view brief, bool nsfw,
                                                                                     const PhotoAnalysis& analysis,
                                                                                     const QuickCharacterDraft& draft,
                                                                                     std::string_view instruction);

}  // namespace vennic::creator
