// Reply generation: send_message, regenerate, continue_reply,
// regenerate_message and cancel_generation, plus default_prompts.
//
// One body, `generate`, serves the four reply commands: it prepares the
// chat (stores the user's text, retitles an untitled chat, drops the reply
// being regenerated), assembles the request, streams the answer and passes
// its text on in "delta" events (paced and masked, see reply_text.h),
// stores the finished reply and starts the chat's memory refresh as a
// detached task.
//
// Event order of one generation: any number of "delta", then one of
// "done" | "done","cancelled" | "cancelled" | "error" |
// "error","done"[,"cancelled"] (the body broke, or the service sent an error
// object, after some text, which is kept), or no closing event when the command itself ends with an error
// text or the user's text was blank.
//
// Cancellation: the generation registers its own token under the chat id
// right before the request and clears exactly that token on every way out,
// so a newer generation of the same chat keeps its registration. The token
// is watched by the transfer itself: a stop ends a silent stream at once.
//
// Thread-safety: each generation runs on its own task; generations share
// only the database file, the HTTP client and the registries of AppState.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "command/command.h"
#include "card/card.h"
#include "db/db.h"
#include "models/records.h"
#include "state/app_state.h"

namespace vennic::generation {

inline constexpr std::string_view kNothingToContinue = "Продолжить можно после ответа персонажа";
inline constexpr std::string_view kCannotRegenerate = "Это сообщение нельзя перегенерировать";
inline constexpr std::string_view kStreamBrokenPrefix = "Соединение прервано: ";

// An untitled chat takes this many characters of the first text sent.
inline constexpr std::size_t kTitleLength = 48;
// Bound on one reply's text, in Unicode scalar values: many times the
// longest reply length asks for (4096 tokens), and small enough for the
// page to draw. The reply is cut there and ends with kReplyCutNote.
inline constexpr std::size_t kMaxReplyChars = 64u * 1024u;
// At most one "delta" per this interval, holding all text received since.
inline constexpr std::chrono::milliseconds kDeltaInterval{40};

// Sets the pacing of "delta" events (tests; zero sends every piece alone).
void set_delta_interval(std::chrono::milliseconds interval);

struct GenerateRequest {
  std::string chat_id;
  std::optional<std::string> user_text;
  bool regenerate = false;
  bool continuation = false;
};

using EventSink = std::function<void(const models::StreamEvent&)>;
// Runs a job detached from the command (the memory refresh).
using Spawn = std::function<void(std::function<void()>)>;

// The shared body of the reply commands. Generation failures go out as
// events and the result is ok; the error is a command error text.
[[nodiscard]] std::expected<void, std::string> generate(state::AppState st, const EventSink& send, const Spawn& spawn,
                                                        const GenerateRequest& request);

// The cut of regenerate_message: checks the global model and the key, then
// deletes the chosen message (an assistant's) or everything after it (a
// user's) and touches the chat.
[[nodiscard]] std::expected<void, std::string> cut_for_regenerate(const std::string& db_path, std::string_view chat_id,
                                                                  std::string_view message_id);

void register_commands(command::CommandTable& table);

}  // namespace vennic::generation
