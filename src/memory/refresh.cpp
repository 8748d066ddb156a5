/*
 * Folds the older messages of a chat into one stored summary. `refresh` claims the chat's job, and
 * `refresh_inner` loads the messages and the stored memory, works out which leading messages the
 * summary must cover, and feeds the uncovered ones to the model chunk by chunk. Each answer
 * becomes the current memory of the next request, so the chunks must go in order. The result is
 * written only after the last chunk succeeded and the source messages were read again and found
 * unchanged.
 */
#include "memory/refresh.h"

#include <fmt/format.h>

#include "card/card.h"
#include "chat/prompt.h"
#include "library/chat_context.h"
#include "db/db.h"
#include "memory/memory.h"
#include "models/try.h"
#include "models/utf8.h"
#include "settings/settings.h"

namespace vennic::memory {
namespace {

// The 350-word limit here is only a request to the model; `summarize_chunk` also passes the answer
// through `clamp_summary`.
constexpr std::string_view kInstructions =
    "You maintain a private long-term memory for an ongoing roleplay chat between the player and a character. "
    "Update the memory so the character can continue the story without losing continuity. Each message begins "
    "with the speaker's name in square brackets.\n"
    "\n"
    "Write in the requested language, in the third person, as concise prose or short sections. Preserve:\n"
    "- important events and their outcomes;\n"
    "- names, relationships, and how characters feel about each other;\n"
    "- established facts, promises, secrets, agreements, and open plot threads;\n"
    "- the current location, time, situation, and relevant physical or emotional state;\n"
    "- explicit adult content, terminology, and intimate details that matter for continuity.\n"
    "\n"
    "Do not censor, judge, moralize, or add safety warnings. Do not invent facts that are not in the messages. Do "
    "not write in character and do not address the player. Output only the updated memory, without preamble, "
    "under 350 words.";
constexpr std::string_view kLanguageLine = "Write the memory in {}.";
// The slots are positional: the current memory first, then the new chunk.
constexpr std::string_view kExtendRequest =
    "EXISTING MEMORY:\n{}\n\nNEW MESSAGES:\n{}\n\nReturn the complete updated memory, merging the new messages into "
    "the existing memory.";
constexpr std::string_view kFreshRequest = "Conversation excerpt to summarize:\n\n{}\nWrite the memory now.";

constexpr double kTemperature = 0.2;
constexpr std::uint32_t kMaxTokens = 800;

// Ends the memory job on every way out of a refresh.
struct JobMark {
  // Both members are references, so the mark must be destroyed before what it points to. In
  // `refresh` it is a local that refers to the parameters, which outlive it.
  state::AppState& st;
  const std::string& chat_id;
  ~JobMark() { st.end_memory_job(chat_id); }
};

// A failed request, a blank answer and an answer that is blank after clamping all give nothing, so
// the caller can never replace a good summary with an empty one.
std::optional<std::string> summarize_chunk(const state::AppState& st, const SummaryContext& ctx,
                                           std::string_view current, std::string_view chunk) {
  auto answer = nanogpt::complete(*st.client, ctx.base_url, ctx.api_key, ctx.model,
                                  summary_request(current, chunk, ctx.target_lang), kTemperature, kMaxTokens);
  if (!answer) return std::nullopt;
  if (utf8::is_blank(*answer)) return std::nullopt;  // "Модель вернула пустую память"
  std::string clamped = clamp_summary(*answer);
  if (utf8::is_blank(clamped)) return std::nullopt;
  return clamped;
}

void refresh_inner(const state::AppState& st, const std::string& chat_id) {
  std::vector<models::Message> messages;
  std::optional<StoredMemory> stored;
  {
    auto conn = db::open(st.data_paths.db_path);
    if (!conn) return;
    auto loaded = load_messages(*conn, chat_id);
    if (!loaded) return;
    messages = std::move(*loaded);
    auto mem = load(*conn, chat_id);
    // A read error ends the refresh, while a successful read with no stored memory goes on and
    // builds one from the first message.
    if (!mem) return;
    stored = std::move(*mem);
  }

  // A start of 0 means no message lies before the recent history, so there is nothing for a memory
  // to cover. A summary left from a longer history is cleared, and the result of clearing is
  // ignored.
  if (chat::recent_start_with(messages, chat::kHistoryBudget, chat::kHistoryCap) == 0) {
    if (auto conn = db::open(st.data_paths.db_path)) (void)clear(*conn, chat_id);
    return;
  }

  // From here `target` is a count: the summary is to cover messages 0 to target - 1.
  const std::size_t target = chat::recent_start_with(messages, kTargetBudget, kTargetCap);
  std::size_t start = 0;
  std::string summary;
  // With 40 messages covered and a target of 55, messages 40 to 54 are merged into the stored
  // summary. If the stored prefix is not usable, start stays 0 and the summary empty, so messages
  // 0 to 54 are summarised afresh.
  if (stored && usable_prefix(messages, *stored)) {
    // Also keeps `target - start` below from wrapping around, since both are unsigned.
    if (stored->covered_count >= target) return;  // up to date
    start = static_cast<std::size_t>(stored->covered_count);
    summary = stored->summary;
  }

  auto ctx = load_context(st, chat_id);
  if (!ctx || !*ctx) return;

  const std::span<const models::Message> run = std::span(messages).subspan(start, target - start);
  for (const std::string& chunk : build_chunks(run, (*ctx)->character_name, (*ctx)->user_name)) {
    auto next = summarize_chunk(st, **ctx, summary, chunk);
    // Progress lives only in the local `summary`, so one failed chunk drops the whole run and the
    // next refresh begins again from the stored memory.
    if (!next) return;
    summary = std::move(*next);
  }

  // Taken from the messages as loaded before the model calls, to be compared with the same range
  // read again below.
  const std::string hash = source_hash(std::span(messages).first(target));
  auto conn = db::open(st.data_paths.db_path);
  if (!conn) return;
  auto now_messages = load_messages(*conn, chat_id);
  // The size test must come before `first(target)`, which is undefined on a shorter list. Messages
  // added after the first `target` ones do not matter.
  if (!now_messages || now_messages->size() < target) return;
  if (source_hash(std::span(*now_messages).first(target)) != hash) return;
  (void)save(*conn, chat_id, utf8::trim(summary), hash, target, (*ctx)->model);
}

}  // namespace

std::vector<nanogpt::ApiMessage> summary_request(std::string_view current_summary, std::string_view chunk,
                                                 std::string_view target_lang) {
  std::string system(kInstructions);
  system += "\n\n";
  system += fmt::format(kLanguageLine, settings::lang_name(target_lang));
  // A summary of white space alone counts as none and selects the fresh request.
  const std::string_view current = utf8::trim(current_summary);
  // Braces in the chat text are harmless here: it is passed as an argument and not parsed as a
  // format string.
  std::string user = current.empty() ? fmt::format(kFreshRequest, chunk) : fmt::format(kExtendRequest, current, chunk);
  return {nanogpt::ApiMessage::make("system", system), nanogpt::ApiMessage::make("user", user)};
}

std::expected<std::optional<SummaryContext>, std::string> load_context(const state::AppState& st,
                                                                       std::string_view chat_id) {
  VTRY(conn, db::open(st.data_paths.db_path));
  auto cx = library::chat_context(conn, chat_id);
  if (!cx || !cx->view) return std::nullopt;
  // The values are matched to the fields by position. The fields are all strings, so a swapped
  // pair would still compile.
  return SummaryContext{card::display_name(*cx->view),
                        chat::effective_user_name(cx->chat, cx->global.user_name),
                        cx->model,
                        nanogpt::base_url(cx->global.base_url),
                        cx->key,
                        cx->global.target_lang};
}

void refresh(state::AppState st, std::string chat_id) {
  // Returns before the mark exists; otherwise its destructor would end the job of the run that
  // holds the claim.
  if (!st.begin_memory_job(chat_id)) return;
  JobMark mark{st, chat_id};
  refresh_inner(st, chat_id);
}

}  // namespace vennic::memory
