// Chat messages: the one writer of message rows, and the edit and delete
// commands.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "command/command.h"
#include "db/db.h"
#include "models/records.h"

namespace vennic::messages {

inline constexpr std::string_view kMessageNotFound = "Сообщение не найдено";

// Stores one message with a new id and the current time, content as given
// (callers trim). Does not touch the chat row; callers set its updated_at.
// The error is "Не удалось сохранить сообщение: {}".
[[nodiscard]] std::expected<models::Message, std::string> insert_message(db::Connection& conn, std::string_view chat_id,
                                                                         std::string_view role,
                                                                         std::string_view content);

[[nodiscard]] std::expected<models::Message, std::string> update_message(const std::string& db_path,
                                                                         const std::string& chat_id,
                                                                         const std::string& message_id,
                                                                         const std::string& content);

[[nodiscard]] std::expected<void, std::string> delete_message(const std::string& db_path, const std::string& chat_id,
                                                              const std::string& message_id);

// Sets the chat's updated_at to now; the error is the database's text.
[[nodiscard]] std::expected<void, std::string> touch_chat(db::Connection& conn, std::string_view chat_id);

void register_commands(command::CommandTable& table);

}  // namespace vennic::messages
