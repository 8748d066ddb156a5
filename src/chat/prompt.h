// Prompt assembly: one chat turned into the messages of a chat-completions
// request, and the reply-length rules.
//
// The request is, in order: one system prompt (card sections, world info
// from the lorebook, reply language, user persona, the user's prompt rules,
// voice and style, length guidance, author's note, continuation), an
// optional memory message standing in for the oldest messages, the history
// window, and the card's post-history instructions.
//
// Every length, budget and cap counts Unicode scalar values. Macros are
// replaced in the card texts, the history and the post-history
// instructions only; lorebook text, the user's profile, prompt settings and
// the author's note go in as written (trimmed).
//
// Thread-safety: pure functions over their arguments; no I/O, no state,
// nothing fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "card/card.h"
#include "models/records.h"

namespace vennic::chat {

inline constexpr std::string_view kDefaultUserName = "Пользователь";

// The built-in style text (shown by `default_prompts`, used when the
// user's own style is blank).
inline constexpr std::string_view kBuiltInStyle =
    "## Стиль\n"
    "Пишите на запрошенном языке. Используйте лёгкий Markdown для удобочитаемости.\n"
    "- Действия и внутренние мысли — *курсивом*.\n"
    "- Диалог: отдельная строка, начинающаяся с —, в «...».\n"
    "- Отделяйте абзацы пустыми строками. Делайте абзацы короткими.\n"
    "- Никаких заголовков, маркированных списков, таблиц, полужирного текста или блоков кода, если пользователь не "
    "попросит.\n"
    "- Избегайте повторения имени персонажа и имени пользователя в каждом абзаце.\n"
    "- Варьируйте ритм: короткие реакции, затем более длинный сенсорный фрагмент.\n"
    "- Заканчивайте конкретным действием, наблюдением, вопросом или эмоциональной зацепкой.";

// History window of a request.
inline constexpr std::size_t kHistoryBudget = 30'000;
inline constexpr std::size_t kHistoryCap = 40;
// World-info budget of one request.
inline constexpr std::size_t kLoreBudget = 4'000;
// How many of the newest messages are scanned for lorebook keys.
inline constexpr std::size_t kLoreScanMessages = 8;

// The global settings a prompt reads (the rest of the settings record plays
// no part in it).
struct UserProfile {
  std::string user_name;
  std::string user_age;
  std::string user_description;
  std::string prompt_rules;
  std::string prompt_voice;
  std::string prompt_style;
};

// A stored memory chosen for this request: its summary stands in for the
// first `covered_count` messages.
struct UsableMemory {
  std::string summary;
  std::size_t covered_count = 0;
};

struct PromptMessage {
  std::string role;  // "system", "user" or "assistant"
  std::string content;
  bool operator==(const PromptMessage&) const = default;
};

struct PromptInput {
  const card::CardView& card;  // already overlaid with the reply language's translations
  const UserProfile& profile;
  const models::ChatSettings& chat;
  std::span<const models::Message> messages;  // the whole chat, oldest first
  std::string_view reply_language;            // English language name ("Russian")
  bool continuation = false;
  std::optional<UsableMemory> memory;
};

[[nodiscard]] std::vector<PromptMessage> build_messages(const PromptInput& in);

// The system prompt alone (the first message of `build_messages`).
[[nodiscard]] std::string system_prompt(const PromptInput& in);

// The world-info text: enabled, non-blank entries with a key (trimmed, lower
// case, at least two characters) occurring in the newest messages, ordered
// by insertion order (stable), within the budget; blank when none is taken.
[[nodiscard]] std::string select_lore(const std::vector<card::LoreEntry>& lore,
                                      std::span<const models::Message> messages);

// The index of the first message of the most recent window that fits
// `budget` characters and `cap` messages; 0 when everything fits. The
// budget never drops the last two messages.
[[nodiscard]] std::size_t recent_start_with(std::span<const models::Message> messages, std::size_t budget,
                                            std::size_t cap);

// "short", "medium", "long" or "unlimited": the stored reply length when it
// is exactly one of those, else derived from the legacy token limit.
[[nodiscard]] std::string_view reply_length_mode(std::string_view reply_length, std::uint32_t legacy_max_tokens);

// 300, 600, 1100 or 4096 by mode.
[[nodiscard]] std::uint32_t max_tokens_for_reply_length(std::string_view reply_length, std::uint32_t legacy_max_tokens);

// The guidance text of a mode.
[[nodiscard]] std::string_view length_guidance(std::string_view mode);

// The user name in force: the chat's, else the global one (each trimmed,
// when not blank), else kDefaultUserName.
[[nodiscard]] std::string effective_user_name(const models::ChatSettings& chat, std::string_view global_user_name);

}  // namespace vennic::chat
