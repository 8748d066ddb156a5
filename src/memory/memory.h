// Long-term chat memory: a model-written summary of a long chat's leading
// messages, one `chat_memory` row per chat, with the number of messages it
// covers and a hash of them.
//
// Invariants of a stored row: `summary` is trimmed and at most
// kSummaryLimit characters; `source_hash` is `source_hash` of the first
// `covered_count` messages (in rowid order) at the time it was written. A
// row whose hash no longer matches the chat is simply not used; the next
// refresh rebuilds it from the first message.
//
// This header holds the row operations and the pure logic (hash, usable
// prefix, read-side choice, chunking, clamping); the background refresh is
// in memory/refresh.h.
//
// Thread-safety: each row function uses only the connection it is given;
// the pure functions have no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/db.h"
#include "models/records.h"

namespace vennic::memory {

// Target window of a refresh: the memory covers what it leaves out.
inline constexpr std::size_t kTargetBudget = 25'000;
inline constexpr std::size_t kTargetCap = 34;
// Largest piece of one message inside a chunk, and the chunk budget.
inline constexpr std::size_t kPieceLimit = 11'920;
inline constexpr std::size_t kChunkBudget = 12'000;
// A summary is clamped to this many characters; the cut moves back to the
// last white space only when that lies past kClampMinBytes bytes.
inline constexpr std::size_t kSummaryLimit = 6'000;
inline constexpr std::size_t kClampMinBytes = 3'000;
// A memory counts only with at least this many messages after it.
inline constexpr std::size_t kMinTail = 2;

struct StoredMemory {
  std::string summary;
  std::string source_hash;
  std::uint64_t covered_count = 0;
};

// --- rows -------------------------------------------------------------------

// The chat's memory, nothing without a row, or "Не удалось загрузить память
// чата: {}" (a negative covered count is such a failure).
[[nodiscard]] std::expected<std::optional<StoredMemory>, std::string> load(db::Connection& conn,
                                                                           std::string_view chat_id);

// Inserts or replaces the chat's row, stamped with models::now. The
// error is "Не удалось сохранить память чата: {}".
[[nodiscard]] std::expected<void, std::string> save(db::Connection& conn, std::string_view chat_id,
                                                    std::string_view summary, std::string_view source_hash,
                                                    std::uint64_t covered_count, std::string_view model);

// Deletes one chat's memory; deleting nothing is no error. The error is
// the database's text.
[[nodiscard]] std::expected<void, std::string> clear(db::Connection& conn, std::string_view chat_id);

// Deletes every chat's memory; the error is the database's text.
[[nodiscard]] std::expected<void, std::string> clear_all(db::Connection& conn);

// The chat's messages in rowid order; rows whose columns are not all texts
// are left out. The error is the database's text.
[[nodiscard]] std::expected<std::vector<models::Message>, std::string> load_messages(db::Connection& conn,
                                                                                     std::string_view chat_id);

// --- pure logic -------------------------------------------------------------

// SHA-256, as 64 lowercase hex digits, over each message's id, role and
// content, each preceded by its byte length as 8-byte little-endian. The
// creation time is not hashed.
[[nodiscard]] std::string source_hash(std::span<const models::Message> messages);

// Whether the memory still describes the chat's first messages and leaves
// at least kMinTail after them.
[[nodiscard]] bool usable_prefix(std::span<const models::Message> messages, const StoredMemory& memory);

// The memory to send with the next request: only when the history window
// leaves messages out and the memory covers all of those and is usable.
[[nodiscard]] std::optional<StoredMemory> select_for_history(std::span<const models::Message> messages,
                                                             const std::optional<StoredMemory>& memory);

// The transcript of a run of messages cut into chunks of at most
// kChunkBudget characters (a single larger block stands alone). Macros are
// replaced; blank messages are left out.
[[nodiscard]] std::vector<std::string> build_chunks(std::span<const models::Message> messages,
                                                    std::string_view character_name, std::string_view user_name);

// Trimmed and cut to kSummaryLimit characters (see above), end trimmed.
[[nodiscard]] std::string clamp_summary(std::string_view text);

}  // namespace vennic::memory
