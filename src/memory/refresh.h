// The background refresh of a chat's long-term memory.
//
// Started by reply generation as a detached task after every stored reply.
// At most one refresh per chat runs at a time (AppState's memory-job set);
// a refresh that finds one running does nothing. It holds no database
// connection while it waits for the model, and it saves only when the
// messages it summarised are still the chat's first messages, so edits
// made meanwhile are never covered by a stale summary. Every failure ends
// it silently, leaving the stored memory as it was; nothing is reported.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nanogpt/nanogpt.h"
#include "state/app_state.h"

namespace vennic::memory {

// Everything one refresh needs besides the messages.
struct SummaryContext {
  std::string character_name;
  std::string user_name;
  std::string model;
  std::string base_url;
  std::string api_key;
  std::string target_lang;
};

// The context, nothing when a part is missing or unreadable (anything
// `library::chat_context` refuses), or the error of opening the database.
[[nodiscard]] std::expected<std::optional<SummaryContext>, std::string> load_context(const state::AppState& st,
                                                                                     std::string_view chat_id);

// The two messages of one summary request.
[[nodiscard]] std::vector<nanogpt::ApiMessage> summary_request(std::string_view current_summary, std::string_view chunk,
                                                               std::string_view target_lang);

// One refresh, run to its end on the calling thread.
void refresh(state::AppState st, std::string chat_id);

}  // namespace vennic::memory
