// Long-term chat memory: the stored summaries of long chats.
//
// Only the deletions live here so far; the refresh and the read side join
// them in this module.
//
// Thread-safety: each function uses only the connection it is given.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "db/db.h"

namespace vennic::memory {

// Deletes one chat's memory; deleting nothing is no error. The error is
// the database's text.
[[nodiscard]] std::expected<void, std::string> clear(db::Connection& conn, std::string_view chat_id);

// Deletes every chat's memory; the error is the database's text.
[[nodiscard]] std::expected<void, std::string> clear_all(db::Connection& conn);

}  // namespace vennic::memory
