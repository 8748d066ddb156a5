// Chat commands: list, open, create, rename, pin, configure, reset and
// delete chats, the latest chat of a character and the greeting switch.
//
// A chat whose title equals its character's `name` column byte for byte
// counts as untitled: lists show the (translated) character name in its
// place. Every command opens its own connection. Creating a chat and the
// start-up sweep run in one transaction each; the other multi-step
// commands keep their earlier steps when they fail half-way.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "command/command.h"
#include "db/db.h"
#include "library/library.h"
#include "models/records.h"

namespace vennic::chats {

// One chat as listed; "Чат не найден" when the chat or its character row
// is missing. With `urls`, the thumbnail goes through that answer's cache.
[[nodiscard]] std::expected<models::ChatSummary, std::string> chat_summary(db::Connection& conn,
                                                                           const std::string& chat_id,
                                                                           library::DataUrls* urls = nullptr);

// One chat opened: summary, character, messages (the first one's macros
// replaced when it is the assistant's), settings.
[[nodiscard]] std::expected<models::ChatDetail, std::string> load_chat(db::Connection& conn,
                                                                       const std::string& chat_id);

[[nodiscard]] std::expected<std::vector<models::ChatSummary>, std::string> list_chats(const std::string& db_path);
// The answer of `list_chats` as its JSON text, written summary by summary.
[[nodiscard]] std::expected<std::string, std::string> list_chats_text(const std::string& db_path);
[[nodiscard]] std::expected<models::ChatDetail, std::string> create_chat(const std::string& db_path,
                                                                         const std::string& character_id,
                                                                         std::optional<std::int64_t> greeting_index);
[[nodiscard]] std::expected<models::ChatSummary, std::string> rename_chat(const std::string& db_path,
                                                                          const std::string& id,
                                                                          const std::string& title);
[[nodiscard]] std::expected<void, std::string> set_chat_pinned(const std::string& db_path, const std::string& id,
                                                               bool pinned);
[[nodiscard]] std::expected<void, std::string> update_chat_settings(const std::string& db_path,
                                                                    const std::string& chat_id,
                                                                    const models::ChatSettings& settings);
[[nodiscard]] std::expected<void, std::string> delete_chat(const std::string& db_path, const std::string& id);
[[nodiscard]] std::expected<std::uint64_t, std::string> delete_all_chats(const std::string& db_path);
[[nodiscard]] std::expected<std::optional<models::ChatSummary>, std::string> latest_chat_for_character(
    const std::string& db_path, const std::string& character_id);
[[nodiscard]] std::expected<void, std::string> reset_chat(const std::string& db_path, const std::string& id);
[[nodiscard]] std::expected<models::ChatDetail, std::string> set_chat_greeting(const std::string& db_path,
                                                                               const std::string& chat_id,
                                                                               std::int64_t greeting_index);

// Removes every chat whose character row is gone, with its messages and
// memory, in one transaction; answers how many chats went. Start-up runs
// it, so that a chat left behind by an older build or another process on
// the same data folder cannot break the chat list.
[[nodiscard]] std::expected<std::uint64_t, std::string> remove_orphan_chats(const std::string& db_path);

// The reply length a stored value stands for: one of the four exact
// values, else "medium".
[[nodiscard]] std::string normal_reply_length(const std::string& value);

void register_commands(command::CommandTable& table);

}  // namespace vennic::chats
