// Whether the AI editor may rewrite a card, and the generated-card marks it
// reads back.
//
// The AI edit carries a card as one flat draft, so it accepts only cards
// whose whole content fits that draft: no lorebook, no example dialogue, no
// post-history instructions, no group-only greetings, a first message, a
// system prompt that is blank or the creator's own, and at most
// kAiEditCharLimit characters. Characters saved by the creator carry a
// description header (gender word and age) and a system prompt built from
// the same values; both are recognised here.
//
// Thread-safety: pure functions over values.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "card/card.h"

namespace vennic::card {

inline constexpr std::size_t kAiEditCharLimit = 10000;

// The description header and system prompt of a generated character. The
// header's placeholders: gender word, age, description body; the prompt's:
// name, gender word, age.
inline constexpr std::string_view kGeneratedHeaderTemplate = "Пол: {}.\nВозраст: {}.\n\n{}";
inline constexpr std::string_view kGeneratedSystemPromptTemplate =
    "Ты — {}, {}, тебе {} лет. Оставайся в роли и никогда не упоминай, что ты ИИ.";
inline constexpr std::string_view kGenderWordMale = "мужчина";
inline constexpr std::string_view kGenderWordFemale = "женщина";

inline constexpr std::string_view kRefuseLore = "ИИ-правка недоступна для карточек с лорбуком.";
inline constexpr std::string_view kRefuseExample = "ИИ-правка недоступна для карточек с примером диалога.";
inline constexpr std::string_view kRefusePostHistory = "ИИ-правка недоступна для карточек с post-history.";
inline constexpr std::string_view kRefuseGroupGreetings =
    "ИИ-правка недоступна для карточек с групповыми приветствиями.";
inline constexpr std::string_view kRefuseNoFirstMessage = "В карточке нет первого сообщения.";
inline constexpr std::string_view kRefuseSystemPrompt =
    "Системный промпт карточки изменён вручную — ИИ-правка недоступна.";
// Placeholders: the card's count, the limit.
inline constexpr std::string_view kRefuseTooLarge = "Карточка слишком большая для ИИ-правки: {} знаков при лимите {}.";

// "мужчина" for exactly "male", "женщина" for anything else.
[[nodiscard]] std::string_view gender_word(std::string_view gender);

struct GeneratedHeader {
  std::string body;    // everything after the header, line ends already normalised
  std::string gender;  // "male" or "female"
  std::uint32_t age = 0;
};

// What an eligible card hands the editor.
struct AiEditContext {
  std::string body;  // description without the header, or the trimmed description
  std::optional<std::string> gender;
  std::optional<std::uint32_t> age;
  std::size_t char_count = 0;
};

// The header of a generated description, or nothing when the description
// does not begin with a readable one (gender word exactly one of the two,
// age a decimal of at most 2^32-1 with an optional "+").
[[nodiscard]] std::optional<GeneratedHeader> strip_generated_description(std::string_view description);

// Whether the prompt is blank or has the generated form for this gender
// ("male", anything else reads as female) and age; the name is not compared.
[[nodiscard]] bool system_prompt_is_generated(std::string_view prompt, std::string_view gender, std::uint32_t age);

// Scalar values of the name, the body, personality, scenario, first message,
// every alternate greeting and every tag, each as stored.
[[nodiscard]] std::size_t ai_edit_char_count(const card::CardView& view, std::string_view body);

// The editing context of an eligible card, or the first refusal text.
// Never fails otherwise.
[[nodiscard]] std::expected<AiEditContext, std::string> ai_edit_context(const card::CardView& view);

}  // namespace vennic::card
