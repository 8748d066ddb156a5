#include "suggest/suggest.h"

#include <cstdint>

#include "card/card.h"
#include "chat/macros.h"
#include "db/db.h"
#include "models/json.h"
#include "models/utf8.h"
#include "nanogpt/nanogpt.h"
#include "settings/settings.h"
#include "suggest/prompt.h"
#include "suggest/variants.h"
#include "db/texts.h"
#include "card/texts.h"

namespace vennic::suggest {
namespace {

constexpr double kFirstTemperature = 0.8;
constexpr double kRetryTemperature = 0.75;
constexpr std::uint32_t kTokenLimit = 1200;

constexpr std::string_view kCharacterSql =
    "SELECT ch.raw_json, ch.nsfw FROM chats c JOIN characters ch ON ch.id = c.character_id WHERE c.id = ?1";
constexpr std::string_view kTranslationsSql =
    "SELECT field_path, text FROM translations WHERE character_id = ("
    "SELECT character_id FROM chats WHERE id = ?1"
    ") AND lang = ?2";
constexpr std::string_view kMessagesSql =
    "SELECT role, content FROM ("
    "SELECT role, content, rowid FROM messages WHERE chat_id = ?1 ORDER BY rowid DESC LIMIT 14"
    ") ORDER BY rowid";

struct CharacterRow {
  std::string raw_json;
  bool nsfw = false;
};

// Every failure, a missing row included, reads as a chat that is not there.
std::expected<CharacterRow, std::string> read_character(db::Connection& conn, std::string_view chat_id) {
  const auto not_found = [] { return std::unexpected(std::string(db::kChatNotFound)); };
  auto stmt = conn.prepare(kCharacterSql);
  if (!stmt) return not_found();
  stmt->bind(1, chat_id);
  auto row = stmt->step();
  if (!row || !*row || !stmt->is_text(0) || !stmt->is_integer(1)) return not_found();
  return CharacterRow{stmt->text(0), stmt->integer(1) != 0};
}

// Rows whose columns are not texts are skipped.
std::expected<card::Translations, std::string> read_translations(db::Connection& conn, std::string_view chat_id,
                                                                 std::string_view lang) {
  auto stmt = conn.prepare(kTranslationsSql);
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, chat_id).bind(2, lang);
  card::Translations out;
  for (;;) {
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) break;
    if (stmt->is_text(0) && stmt->is_text(1)) out[stmt->text(0)] = stmt->text(1);
  }
  return out;
}

std::expected<std::vector<PromptMessage>, std::string> read_messages(db::Connection& conn, std::string_view chat_id) {
  auto stmt = conn.prepare(kMessagesSql);
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, chat_id);
  std::vector<PromptMessage> out;
  for (;;) {
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) break;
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

// What one call reads before it builds the prompt. The connections it used
// are closed again before any request goes out.
struct Context {
  settings::Settings global;
  models::ChatSettings chat;
  std::string model;
  std::string key;
  CharacterRow character;
  card::Translations translations;
  std::vector<PromptMessage> messages;
};

std::expected<Context, std::string> read_context(const std::string& db_path, std::string_view chat_id, bool improve,
                                                 std::string_view draft) {
  Context cx;
  {
    auto conn = db::open(db_path);
    if (!conn) return std::unexpected(conn.error());
    cx.global = settings::load(*conn);
  }
  {
    auto conn = db::open(db_path);
    if (!conn) return std::unexpected(conn.error());
    auto chat = db::load_chat_settings(*conn, chat_id);
    if (!chat) return std::unexpected(chat.error());
    cx.chat = std::move(*chat);
  }

  cx.model = chat_or_global(cx.chat.model, cx.global.chat_model);
  if (cx.model.empty()) return std::unexpected(std::string(settings::kNoChatModel));
  auto key = settings::get_api_key();
  if (!key) return std::unexpected(key.error());
  cx.key = std::move(*key);

  if (improve && utf8::is_blank(draft)) return std::unexpected(std::string(kNoDraft));

  {
    auto conn = db::open(db_path);
    if (!conn) return std::unexpected(conn.error());
    auto character = read_character(*conn, chat_id);
    if (!character) return std::unexpected(character.error());
    cx.character = std::move(*character);
  }
  auto conn = db::open(db_path);
  if (!conn) return std::unexpected(conn.error());
  auto translations = read_translations(*conn, chat_id, cx.global.target_lang);
  if (!translations) return std::unexpected(translations.error());
  cx.translations = std::move(*translations);
  auto messages = read_messages(*conn, chat_id);
  if (!messages) return std::unexpected(messages.error());
  cx.messages = std::move(*messages);
  return cx;
}

}  // namespace

std::expected<std::vector<std::string>, std::string> suggest(const state::AppState& st, std::string_view chat_id,
                                                             std::string_view category, std::string_view draft) {
  const bool improve = category == kImproveCategory;
  auto context = read_context(st.data_paths.db_path, chat_id, improve, draft);
  if (!context) return std::unexpected(context.error());
  Context& cx = *context;
  const auto& global = cx.global;
  const auto& chat = cx.chat;

  auto raw = json::parse_strict(cx.character.raw_json);
  if (!raw) return std::unexpected(std::string(card::kBadCardJsonPrefix) + raw.error());
  const card::CardView view = card::overlay(card::view_from_raw(*raw), cx.translations);

  PromptInput in;
  in.character_name = card::display_name(view);
  in.player_name = chat_or_global(chat.user_name, global.user_name);
  if (in.player_name.empty()) in.player_name = chat::kDefaultUserName;
  const auto macros = [&in](std::string_view text) {
    return chat::replace_macros(text, in.character_name, in.player_name);
  };

  const CategoryInstruction instruction = category_instruction(category);
  if (instruction.needs_nsfw && !cx.character.nsfw) return std::unexpected(std::string(kNeedsNsfw));

  for (auto& m : cx.messages) m.content = macros(m.content);
  in.messages = std::move(cx.messages);
  in.description = macros(view.description);
  in.personality = macros(view.personality);
  in.scenario = macros(view.scenario);
  in.player_age = chat_or_global(chat.user_age, global.user_age);
  in.player_description = macros(chat_or_global(chat.user_description, global.user_description));
  if (!utf8::is_blank(chat.author_note)) in.author_note = macros(utf8::trim(chat.author_note));
  in.task = improve ? improve_task(draft, in.character_name) : style_task(in.character_name, instruction.text);
  in.language_name = std::string(settings::lang_name(global.target_lang));

  const std::string base = nanogpt::base_url(global.base_url);
  const std::string system = main_prompt(in);
  auto first = nanogpt::complete(*st.client, base, cx.key, cx.model,
                                 {nanogpt::ApiMessage::make("system", system),
                                  nanogpt::ApiMessage::make("user", kFirstUserText)},
                                 kFirstTemperature, kTokenLimit);
  if (!first) return std::unexpected(first.error());
  std::vector<std::string> variants = parse_variants(*first);

  if (!usable(variants, improve, in.player_name)) {
    // A failed retry is no error: whatever the first answer gave stands.
    auto retry = nanogpt::complete(*st.client, base, cx.key, cx.model,
                                   {nanogpt::ApiMessage::make("system", strict_prompt(system)),
                                    nanogpt::ApiMessage::make("user", kRetryUserText)},
                                   kRetryTemperature, kTokenLimit);
    if (retry) {
      std::vector<std::string> again = parse_variants(*retry);
      if (usable(again, improve, in.player_name)) variants = std::move(again);
    }
  }

  if (variants.empty()) return std::unexpected(std::string(kNoVariants));
  return variants;
}

}  // namespace vennic::suggest
