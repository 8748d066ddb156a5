/*
 * Turns one chat into candidate replies in a single blocking pass. Everything needed from the
 * database is read first; then the names are settled, macros are replaced with them, and the
 * system prompt is built and sent. The same usability check decides whether a second, stricter
 * request goes out and whether its answer may replace the first. Failures come back as text,
 * except that a failed second request is dropped.
 */
#include "suggest/suggest.h"

#include <cstdint>

#include "card/card.h"
#include "chat/macros.h"
#include "db/db.h"
#include "library/chat_context.h"
#include "models/try.h"
#include "models/utf8.h"
#include "nanogpt/nanogpt.h"
#include "settings/settings.h"
#include "suggest/prompt.h"
#include "suggest/variants.h"

namespace vennic::suggest {
namespace {

constexpr double kFirstTemperature = 0.8;
constexpr double kRetryTemperature = 0.75;
constexpr std::uint32_t kTokenLimit = 1200;

// The inner query picks the 14 highest rowids, the outer one turns them back to oldest first. With
// 16 messages, the third to the sixteenth come out in that order; sorting upwards in the inner
// query would pick the oldest 14 instead.
constexpr std::string_view kMessagesSql =
    "SELECT role, content FROM ("
    "SELECT role, content, rowid FROM messages WHERE chat_id = ?1 ORDER BY rowid DESC LIMIT 14"
    ") ORDER BY rowid";

std::expected<std::vector<PromptMessage>, std::string> read_messages(db::Connection& conn, std::string_view chat_id) {
  auto stmt = conn.prepare(kMessagesSql);
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, chat_id);
  std::vector<PromptMessage> out;
  for (;;) {
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) break;
    // A row whose role or content is not text is skipped after the limit was applied, so fewer
    // than 14 messages may come back. A chat without messages gives an empty list, not an error.
    if (stmt->is_text(0) && stmt->is_text(1)) out.push_back({stmt->text(0), stmt->text(1)});
  }
  return out;
}

// The chat's own value trimmed when it is not blank, else the global one
// trimmed.
std::string chat_or_global(std::string_view chat_value, std::string_view global_value) {
  if (!utf8::is_blank(chat_value)) return std::string(utf8::trim(chat_value));
  return std::string(utf8::trim(global_value));
}

// Usable: not empty and, outside "improve", not speaking of the player from
// outside.
bool usable(const std::vector<std::string>& variants, bool improve, std::string_view player_name) {
  return !variants.empty() && (improve || !player_written_in_third_person(variants, player_name));
}

// What one call reads before it builds the prompt, on one connection that
// is closed again before any request goes out.
struct Context {
  library::ChatContext loaded;
  std::vector<PromptMessage> messages;
};

// The draft is the caller's own input: it is checked before the database is
// read.
std::expected<Context, std::string> read_context(const std::string& db_path, std::string_view chat_id, bool improve,
                                                 std::string_view draft) {
  if (improve && utf8::is_blank(draft)) return std::unexpected(std::string(kNoDraft));
  VTRY(conn, db::open(db_path));
  auto loaded = library::chat_context(conn, chat_id);
  if (!loaded) return std::unexpected(std::move(loaded.error().text));
  // The view carries its own error, so the context can load while the card does not. Checking it
  // here is what lets suggest dereference the view without another test.
  if (!loaded->view) return std::unexpected(std::move(loaded->view.error().text));
  VTRY(messages, read_messages(conn, chat_id));
  return Context{std::move(*loaded), std::move(messages)};
}

}  // namespace

std::expected<std::vector<std::string>, std::string> suggest(const state::AppState& st, std::string_view chat_id,
                                                             std::string_view category, std::string_view draft) {
  const bool improve = category == kImproveCategory;
  auto context = read_context(st.data_paths.db_path, chat_id, improve, draft);
  if (!context) return std::unexpected(context.error());
  Context& cx = *context;
  const auto& global = cx.loaded.global;
  const auto& chat = cx.loaded.chat;
  const card::CardView& view = *cx.loaded.view;

  PromptInput in;
  in.character_name = card::display_name(view);
  in.player_name = chat_or_global(chat.user_name, global.user_name);
  if (in.player_name.empty()) in.player_name = chat::kDefaultUserName;
  // Holds `in` by reference and reads both names at each call, so they must be final before the
  // first replacement below.
  const auto macros = [&in](std::string_view text) {
    return chat::replace_macros(text, in.character_name, in.player_name);
  };

  const CategoryInstruction instruction = category_instruction(category);
  if (instruction.needs_nsfw && !cx.loaded.nsfw) return std::unexpected(std::string(kNeedsNsfw));

  for (auto& m : cx.messages) m.content = macros(m.content);
  in.messages = std::move(cx.messages);
  in.description = macros(view.description);
  in.personality = macros(view.personality);
  in.scenario = macros(view.scenario);
  in.player_age = chat_or_global(chat.user_age, global.user_age);
  in.player_description = macros(chat_or_global(chat.user_description, global.user_description));
  if (!utf8::is_blank(chat.author_note)) in.author_note = macros(utf8::trim(chat.author_note));
  // The draft goes in without macro replacement, unlike the card texts and messages: a typed
  // {{char}} reaches the model as it is.
  in.task = improve ? improve_task(draft, in.character_name) : style_task(in.character_name, instruction.text);
  in.language_name = std::string(settings::lang_name(global.target_lang));

  const std::string base = nanogpt::base_url(global.base_url);
  // Kept in a variable because the retry extends this same text.
  const std::string system = main_prompt(in);
  auto first = nanogpt::complete(
      *st.client, base, cx.loaded.key, cx.loaded.model,
      {nanogpt::ApiMessage::make("system", system), nanogpt::ApiMessage::make("user", kFirstUserText)},
      kFirstTemperature, kTokenLimit);
  if (!first) return std::unexpected(first.error());
  std::vector<std::string> variants = parse_variants(*first);

  if (!usable(variants, improve, in.player_name)) {
    // A failed retry is no error: whatever the first answer gave stands.
    auto retry = nanogpt::complete(
        *st.client, base, cx.loaded.key, cx.loaded.model,
        {nanogpt::ApiMessage::make("system", strict_prompt(system)), nanogpt::ApiMessage::make("user", kRetryUserText)},
        kRetryTemperature, kTokenLimit);
    if (retry) {
      std::vector<std::string> again = parse_variants(*retry);
      // The second answer must pass the same check to win. If the first gave nothing and the
      // second speaks of the player from outside, the list stays empty and the call ends in
      // kNoVariants; if both speak from outside, the first is returned.
      if (usable(again, improve, in.player_name)) variants = std::move(again);
    }
  }

  if (variants.empty()) return std::unexpected(std::string(kNoVariants));
  return variants;
}

}  // namespace vennic::suggest
