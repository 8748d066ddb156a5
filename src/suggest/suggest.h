// Reply suggestions: four candidate next messages for the player of a chat
// in a chosen style, or four rewordings of the player's draft ("improve").
//
// Nothing is stored, no event is sent and no cancellation token is used:
// each call reads the chat's context, asks the chat model once and, when
// that answer gave no usable variant, once more with a stricter prompt.
//
// Thread-safety: any number of calls may run at once, also for one chat;
// they share only the database file and the HTTP client.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "command/command.h"
#include "state/app_state.h"

namespace vennic::suggest {

inline constexpr std::string_view kNoDraft = "Сначала напишите черновик сообщения";
inline constexpr std::string_view kNeedsNsfw = "Для этой категории включите NSFW у персонажа";
inline constexpr std::string_view kNoVariants = "Модель не вернула варианты. Попробуйте ещё раз.";

// 1 to 4 variants, or the user-facing error text. `draft` is used only by
// the category "improve".
[[nodiscard]] std::expected<std::vector<std::string>, std::string> suggest(const state::AppState& st,
                                                                           std::string_view chat_id,
                                                                           std::string_view category,
                                                                           std::string_view draft);

}  // namespace vennic::suggest

namespace vennic::suggest {
// suggest_replies.
void register_commands(command::CommandTable& table);
}  // namespace vennic::suggest
