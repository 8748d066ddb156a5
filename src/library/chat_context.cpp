/*
 * Gathers what a request about a chat needs, over the caller's connection, stopping at the first
 * failed step. Each fallible read passes through step(), which turns a plain error text into the
 * loader's error for VTRY to hand back. The card is the exception: its result, good or bad, is
 * stored in the context and the load goes on.
 */
#include "library/chat_context.h"

#include "card/texts.h"
#include "db/texts.h"
#include "library/library.h"
#include "library/library_internal.h"
#include "models/try.h"
#include "models/utf8.h"

namespace vennic::library {
namespace {

struct CharacterRow {
  std::string id;
  std::string name;
  std::string title;
  bool nsfw = false;
};

// Any failure, a chat whose character row is gone included, reads as a chat
// that is not there.
std::expected<CharacterRow, std::string> read_character_row(db::Connection& conn, std::string_view chat_id) {
  const auto not_found = [] { return std::unexpected(std::string(db::kChatNotFound)); };
  auto q = conn.prepare(
      "SELECT ch.id, ch.name, c.title, ch.nsfw FROM chats c JOIN characters ch ON ch.id = c.character_id "
      "WHERE c.id = ?1");
  if (!q) return not_found();
  q->bind(1, chat_id);
  auto row = q->step();
  // Three cases end alike: the step failed, it gave no row (the inner join drops a chat without
  // its character), or nsfw, column 3, is not an integer.
  if (!row || !*row || !q->is_integer(3)) return not_found();
  return CharacterRow{q->text(0), q->text(1), q->text(2), q->integer(3) != 0};
}

// The steps' own errors as the loader's.
template <class T>
std::expected<T, ChatContextError> step(std::expected<T, std::string> r, bool missing_setting = false) {
  if (!r) return std::unexpected(ChatContextError{std::move(r.error()), missing_setting});
  return std::move(*r);
}

std::expected<card::CardView, CardFailure> card_view(db::Connection& conn, const std::string& character_id,
                                                     std::string_view raw_json, const std::string& lang) {
  auto card_json = json::parse_strict(raw_json);
  // Only the text gets the prefix; the cause stays the parser's bare message.
  if (!card_json)
    return std::unexpected(CardFailure{std::string(card::kBadCardJsonPrefix) + card_json.error(), card_json.error()});
  auto translations = character_translations(conn, character_id, lang);
  if (!translations) return std::unexpected(CardFailure{translations.error(), translations.error()});
  return card::overlay(card::view_from_raw(*card_json), *translations);
}

}  // namespace

std::expected<ChatContext, ChatContextError> chat_context(db::Connection& conn, std::string_view chat_id) {
  ChatContext cx;
  cx.global = settings::load(conn);
  VTRY(chat, step(db::load_chat_settings(conn, chat_id)));
  cx.chat = std::move(chat);
  cx.model = std::string(utf8::trim(cx.chat.model));
  // Blank counts as unset: a chat model of " \t" trims to empty and " global " gives "global". The
  // settings copies keep their spaces.
  if (cx.model.empty()) cx.model = std::string(utf8::trim(cx.global.chat_model));
  if (cx.model.empty()) return std::unexpected(ChatContextError{std::string(settings::kNoChatModel), true});
  VTRY(key, step(settings::get_api_key(), true));
  cx.key = std::move(key);

  VTRY(row, step(read_character_row(conn, chat_id)));
  VTRY(raw_json, step(detail::read_raw_json(conn, row.id)));
  // Must run before row.id is moved out below. No VTRY here, so a CardFailure stays in the view.
  cx.view = card_view(conn, row.id, raw_json, cx.global.target_lang);
  cx.title = std::move(row.title);
  cx.character_id = std::move(row.id);
  cx.character_name = std::move(row.name);
  cx.nsfw = row.nsfw;
  return cx;
}

}  // namespace vennic::library
