/*
 * Stores chats as rows of a database and turns them into the summaries and details the callers
 * show. Most functions open a connection from a path, change rows, and then re-read the result
 * through chat_summary or load_chat, so an answer reflects what was stored. load_chat builds on
 * chat_summary, and the two list functions call it once per id from chat_ids. Greetings come from
 * the translated card view in both create_chat and set_chat_greeting. A deletion of whole chats
 * removes messages and memory before the chat row that they refer to.
 */
#include "chats/chats.h"

#include <fmt/format.h>

#include "card/card.h"
#include "chat/macros.h"
#include "chat/prompt.h"
#include "library/library.h"
#include "models/time.h"
#include "messages/messages.h"
#include "memory/memory.h"
#include "models/utf8.h"
#include "settings/settings.h"
#include "db/texts.h"

namespace vennic::chats {
namespace {

constexpr std::string_view kCreateChatFailed = "Не удалось создать чат: {}";
constexpr std::string_view kSaveChatSettingsFailed = "Не удалось сохранить настройки чата: {}";
constexpr std::string_view kBlankTitle = "Название чата не может быть пустым";
constexpr std::string_view kGreetingLocked = "Приветствие можно менять только до начала переписки";
constexpr std::string_view kEmptyGreeting = "Это приветствие пустое";

// The message constants are views, while the error type of the results is an owning string, so the
// text is copied here.
std::unexpected<std::string> fail(std::string_view text) { return std::unexpected(std::string(text)); }

// The card view of a character overlaid with its translations into the
// settings language.
std::expected<card::CardView, std::string> translated_view(db::Connection& conn, const std::string& character_id,
                                                           const std::string& raw_json, const std::string& lang) {
  // Translations are fetched before the card is parsed, and either failure ends the call, so a
  // caller never gets a half-translated view.
  auto tr = library::character_translations(conn, character_id, lang);
  if (!tr) return std::unexpected(tr.error());
  auto card_json = json::parse_strict(raw_json);
  if (!card_json) return std::unexpected(card_json.error());
  return card::overlay(card::view_from_raw(*card_json), *tr);
}

// The greeting a chat starts with for `index`: alternate greeting n for n
// from 1 to their count, else the first message (nullopt when `strict`
// and n is past the end).
std::optional<std::pair<std::string, std::int64_t>> pick_greeting(const card::CardView& v, std::int64_t index,
                                                                  bool strict) {
  // The test for index >= 1 must come first: a negative index cast to unsigned would be huge. With
  // three alternates, index 3 picks element 2, while index 4 falls through to the lines below.
  if (index >= 1 && static_cast<std::uint64_t>(index) <= v.alternate_greetings.size())
    return std::make_pair(v.alternate_greetings[static_cast<std::size_t>(index - 1)], index);
  // Zero and negative indexes pass this line even when strict, and so pick the first message. In
  // the lenient case an index past the end is reported back as 0, so the stored index matches the
  // text used.
  if (index >= 1 && strict) return std::nullopt;
  return std::make_pair(v.first_mes, std::int64_t{0});
}

}  // namespace

// The match is exact and case-sensitive, so "Short" and an empty string both become "medium".
// create_chat and update_chat_settings pass values through here before they write the column.
std::string normal_reply_length(const std::string& v) {
  if (v == "short" || v == "medium" || v == "long" || v == "unlimited") return v;
  return "medium";
}

// Reads the row first, then overlays the translated name, and replaces macros last, because the
// macros need the final character name. Only a failed name translation query reports its own
// error; trouble with the chat row is answered as chat not found.
std::expected<models::ChatSummary, std::string> chat_summary(db::Connection& conn, const std::string& chat_id,
                                                             library::DataUrls* urls) {
  // The inner join yields no row when the character is gone. The last message is the one with the
  // highest rowid, and COALESCE makes a chat without messages give an empty text instead of NULL,
  // which would fail the type check below.
  auto st = conn.prepare(
      "SELECT c.id, c.character_id, c.title, c.updated_at, ch.name, ch.avatar_path, "
      "COALESCE((SELECT m.content FROM messages m WHERE m.chat_id = c.id ORDER BY m.rowid DESC LIMIT 1), ''), "
      "c.pinned, c.greeting_index "
      "FROM chats c JOIN characters ch ON ch.id = c.character_id WHERE c.id = ?1");
  if (!st) return fail(db::kChatNotFound);
  st->bind(1, chat_id);
  auto row = st->step();
  if (!row || !*row) return fail(db::kChatNotFound);
  // Column 5, the avatar path, is left out of this check because it may be absent; it is read as
  // optional further down.
  for (int col : {0, 1, 2, 3, 4, 6})
    if (!st->is_text(col)) return fail(db::kChatNotFound);
  if (!st->is_integer(7) || !st->is_integer(8)) return fail(db::kChatNotFound);
  models::ChatSummary s;
  s.id = st->text(0);
  s.character_id = st->text(1);
  s.title = st->text(2);
  s.updated_at = st->text(3);
  const std::string character_name = st->text(4);
  s.character_name = character_name;
  // Without a shared cache the thumbnail is produced for this call alone, which suits callers that
  // need a single summary.
  if (auto path = st->optional_text(5)) s.avatar = urls != nullptr ? urls->of(*path) : library::data_url(*path);
  s.last_message = st->text(6);
  s.pinned = st->integer(7) != 0;
  s.greeting_index = st->integer(8);

  // Unreadable chat settings fall back to defaults here, so they do not stop a summary from being
  // made. load_chat reads the same settings again and does report the failure.
  const auto own = db::load_chat_settings(conn, chat_id).value_or(models::ChatSettings{});
  const auto settings = settings::load(conn);

  auto tr = conn.prepare("SELECT text FROM translations WHERE character_id = ?1 AND lang = ?2 AND field_path = 'name'");
  if (!tr) return std::unexpected(tr.error());
  tr->bind(1, s.character_id).bind(2, settings.target_lang);
  auto tr_row = tr->step();
  if (!tr_row) return std::unexpected(tr_row.error());
  // No translation row is a normal case: the name and title from the tables then stay as they are.
  if (*tr_row && tr->is_text(0)) {
    const std::string name = tr->text(0);
    if (!utf8::is_blank(name)) {
      // The title is compared with the untranslated name kept in character_name. For a character
      // "Anna" translated as "Анна", the title "Anna" becomes "Анна", while "Trip with Anna" is
      // kept.
      if (s.title == character_name) s.title = name;
      s.character_name = name;
    }
  }
  // This runs after the name overlay, so macros in the preview show the translated name. The user
  // name is worked out from the chat's own settings together with the global one.
  s.last_message =
      chat::replace_macros(s.last_message, s.character_name, chat::effective_user_name(own, settings.user_name));
  return s;
}

// Reads summary, character, messages and settings in separate queries, and any of them failing
// fails the whole call. Messages come back in rowid order, the order that also decides which one
// counts as the greeting.
std::expected<models::ChatDetail, std::string> load_chat(db::Connection& conn, const std::string& chat_id) {
  // The chat and its character show one thumbnail: read and encoded once.
  library::DataUrls urls;
  VTRY(summary, chat_summary(conn, chat_id, &urls));
  VTRY(character, library::SummaryReader(conn).read(summary.character_id, &urls));
  models::ChatDetail d;
  auto st = conn.prepare("SELECT id, role, content, created_at FROM messages WHERE chat_id = ?1 ORDER BY rowid");
  if (!st) return std::unexpected(st.error());
  st->bind(1, chat_id);
  for (;;) {
    auto row = st->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) break;
    // A message with a column that is not text is dropped and the rest are still returned, so one
    // malformed row does not keep the chat from opening.
    if (!st->is_text(0) || !st->is_text(1) || !st->is_text(2) || !st->is_text(3)) continue;
    d.messages.push_back({st->text(0), st->text(1), st->text(2), st->text(3)});
  }
  VTRY(own, db::load_chat_settings(conn, chat_id));
  const auto settings = settings::load(conn);
  // Only the opening assistant message is changed, and only in the returned copy; the stored text
  // keeps its macros. A later change of user name therefore shows up the next time the chat is
  // loaded.
  if (!d.messages.empty() && d.messages.front().role == "assistant") {
    d.messages.front().content = chat::replace_macros(d.messages.front().content, character.name,
                                                      chat::effective_user_name(own, settings.user_name));
  }
  // The moves come last because summary.character_id, character.name and own are all read above.
  d.chat = std::move(summary);
  d.character = std::move(character);
  d.settings = std::move(own);
  return d;
}

namespace {

// The chats' ids, pinned first, newest first; ids that cannot be read are
// skipped and a failing step ends the list where it is.
std::vector<std::string> chat_ids(db::Connection& conn) {
  std::vector<std::string> ids;
  // A query that cannot be prepared gives an empty list, not an error, so callers cannot tell it
  // from having no chats.
  if (auto st = conn.prepare("SELECT id FROM chats ORDER BY pinned DESC, updated_at DESC")) {
    for (;;) {
      auto row = st->step();
      if (!row || !*row) break;
      if (st->is_text(0)) ids.push_back(st->text(0));
    }
  }
  return ids;
}

}  // namespace

// Collects the ids first and then builds each summary with its own queries. One summary that fails
// makes the whole list fail.
std::expected<std::vector<models::ChatSummary>, std::string> list_chats(const std::string& db_path) {
  VTRY(conn, db::open(db_path));
  const auto ids = chat_ids(conn);
  library::DataUrls urls;
  std::vector<models::ChatSummary> out;
  out.reserve(ids.size());
  for (const auto& id : ids) {
    VTRY(s, chat_summary(conn, id, &urls));
    out.push_back(std::move(s));
  }
  return out;
}

// Follows the same steps as list_chats, but appends each summary to one string, so no vector of
// summaries is held. The brackets are written outside the loop, so no chats gives "[]".
std::expected<std::string, std::string> list_chats_text(const std::string& db_path) {
  VTRY(conn, db::open(db_path));
  const auto ids = chat_ids(conn);
  // Each character's thumbnail is read and encoded once for all its chats.
  library::DataUrls urls;
  std::string out;
  out.push_back('[');
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // The reservation below adds one byte per summary for the comma, half as much again as slack,
    // and two bytes for the brackets. With a hint of 199 and 10 chats it is 200 * 10 * 3 / 2 + 2 =
    // 3002 bytes.
    VTRY(s, chat_summary(conn, ids[i], &urls));
    // Sized from the first summary with room to spare (pages never written
    // cost no memory), so the text is rarely moved.
    if (i == 0) out.reserve((models::json_size_hint(s) + 1) * ids.size() * 3 / 2 + 2);
    if (i > 0) out.push_back(',');
    models::append_json(out, s);
  }
  out.push_back(']');
  return out;
}

// Reads the character and chooses the greeting before the transaction, then writes the chat and
// its first message inside it. An absent greeting index counts as 0, the card's first message.
std::expected<models::ChatDetail, std::string> create_chat(const std::string& db_path, const std::string& character_id,
                                                           std::optional<std::int64_t> greeting_index) {
  VTRY(conn, db::open(db_path));
  std::string raw_json, name;
  {
    auto st = conn.prepare("SELECT raw_json, name FROM characters WHERE id = ?1");
    if (!st) return fail(library::kCharacterNotFound);
    st->bind(1, character_id);
    auto row = st->step();
    if (!row || !*row || !st->is_text(0) || !st->is_text(1)) return fail(library::kCharacterNotFound);
    raw_json = st->text(0);
    name = st->text(1);
  }
  const auto settings = settings::load(conn);
  VTRY(view, translated_view(conn, character_id, raw_json, settings.target_lang));
  // The lenient pick always returns a value, which is what allows the direct dereference. The
  // index stored below is the one returned here: asking for 7 on a card with two alternates stores
  // 0.
  const auto [greeting, index] = *pick_greeting(view, greeting_index.value_or(0), /*strict=*/false);

  const std::string id = models::new_uuid();
  // One timestamp is taken for both columns, so a new chat has equal creation and update times
  // before any message is added.
  const std::string ts = models::now();
  // The character may be deleted (by another window or process) after the
  // read above: the row goes in only while the character still exists, and
  // the chat and its greeting go in together, so a chat never outlives its
  // character and is never left without the greeting it was created with.
  auto created = db::in_transaction(conn, [&]() -> std::expected<void, std::string> {
    // Parameter 2 is used twice, as the inserted value and in the existence test. When the test
    // fails, the SELECT gives no row and the statement still succeeds, so the change count has to
    // be checked afterwards.
    auto ins = conn.prepare(
        "INSERT INTO chats (id, character_id, title, greeting_index, reply_length, created_at, updated_at) "
        "SELECT ?1, ?2, ?3, ?4, ?5, ?6, ?7 WHERE EXISTS (SELECT 1 FROM characters WHERE id = ?2)");
    if (!ins) return std::unexpected(fmt::format(kCreateChatFailed, ins.error()));
    ins->bind(1, id)
        .bind(2, character_id)
        .bind(3, name)
        .bind(4, index)
        .bind(5, normal_reply_length(settings.default_reply_length))
        .bind(6, ts)
        .bind(7, ts);
    if (auto r = ins->run(); !r) return std::unexpected(fmt::format(kCreateChatFailed, r.error()));
    if (conn.changes() == 0) return fail(library::kCharacterNotFound);
    // A blank greeting adds no message, so the chat starts empty. set_chat_greeting then refuses
    // it, since it needs exactly one stored message.
    if (const auto text = utf8::trim(greeting); !text.empty()) {
      if (auto m = messages::insert_message(conn, id, "assistant", text); !m) return std::unexpected(m.error());
    }
    return {};
  });
  if (!created) return std::unexpected(created.error());
  // Loading happens after the transaction has succeeded, so the answer has the macros and
  // translated name applied just as for any opened chat.
  return load_chat(conn, id);
}

std::expected<std::uint64_t, std::string> remove_orphan_chats(const std::string& db_path) {
  VTRY(conn, db::open(db_path));
  return db::in_transaction(conn, [&]() -> std::expected<std::uint64_t, std::string> {
    // The order matters: the first two statements find their rows through the orphaned chats, so
    // deleting the chats first would leave those messages and memory rows unreachable.
    for (std::string_view sql : {
             "DELETE FROM messages WHERE chat_id IN "
             "(SELECT id FROM chats WHERE character_id NOT IN (SELECT id FROM characters))",
             "DELETE FROM chat_memory WHERE chat_id IN "
             "(SELECT id FROM chats WHERE character_id NOT IN (SELECT id FROM characters))",
             "DELETE FROM chats WHERE character_id NOT IN (SELECT id FROM characters)",
         }) {
      if (auto r = conn.exec(sql); !r) return std::unexpected(r.error());
    }
    // The change count belongs to the last statement, the one on chats, so deleted messages and
    // memory rows are not included.
    return static_cast<std::uint64_t>(conn.changes());
  });
}

std::expected<models::ChatSummary, std::string> rename_chat(const std::string& db_path, const std::string& id,
                                                            const std::string& title) {
  // Trimming and the blank check come before the database is opened, so a rejected title costs no
  // connection.
  const std::string trimmed(utf8::trim(title));
  if (trimmed.empty()) return fail(kBlankTitle);
  VTRY(conn, db::open(db_path));
  // Setting the title to the character's stored name makes the chat untitled again, so lists go
  // back to the translated name. updated_at is not written, so renaming does not move the chat in
  // the list.
  auto st = conn.prepare("UPDATE chats SET title = ?1 WHERE id = ?2");
  if (!st) return std::unexpected(st.error());
  st->bind(1, trimmed).bind(2, id);
  if (auto r = st->run(); !r) return std::unexpected(r.error());
  // An UPDATE that matches no row is a success for the database. The change count is what reveals
  // an unknown id.
  if (conn.changes() == 0) return fail(db::kChatNotFound);
  return chat_summary(conn, id);
}

std::expected<void, std::string> set_chat_pinned(const std::string& db_path, const std::string& id, bool pinned) {
  VTRY(conn, db::open(db_path));
  // Only the flag is written. chat_ids sorts by it before updated_at, so an unpinned chat returns
  // to its place by date.
  auto st = conn.prepare("UPDATE chats SET pinned = ?1 WHERE id = ?2");
  if (!st) return std::unexpected(st.error());
  st->bind(1, pinned ? 1 : 0).bind(2, id);
  if (auto r = st->run(); !r) return std::unexpected(r.error());
  if (conn.changes() == 0) return fail(db::kChatNotFound);
  return {};
}

// Replaces all the listed settings together, so the caller must pass the full set: a field left
// empty overwrites the stored value with an empty text. max_tokens is written as 0 whatever the
// caller holds.
std::expected<void, std::string> update_chat_settings(const std::string& db_path, const std::string& chat_id,
                                                      const models::ChatSettings& s) {
  const std::string reply_length = normal_reply_length(s.reply_length);
  VTRY(conn, db::open(db_path));
  auto st = conn.prepare(
      "UPDATE chats SET model = ?1, reply_length = ?2, max_tokens = 0, user_name = ?3, user_age = ?4, "
      "user_description = ?5, author_note = ?6 WHERE id = ?7");
  if (!st) return std::unexpected(fmt::format(kSaveChatSettingsFailed, st.error()));
  st->bind(1, utf8::trim(s.model))
      .bind(2, reply_length)
      .bind(3, utf8::trim(s.user_name))
      .bind(4, utf8::trim(s.user_age))
      .bind(5, utf8::trim(s.user_description))
      .bind(6, utf8::trim(s.author_note))
      .bind(7, chat_id);
  if (auto r = st->run(); !r) return std::unexpected(fmt::format(kSaveChatSettingsFailed, r.error()));
  if (conn.changes() == 0) return fail(db::kChatNotFound);
  return {};
}

// The chat row goes last, so when an earlier step fails the chat is still listed and the deletion
// can be repeated. The change count is not checked, so the final DELETE reports success for an
// unknown id too.
std::expected<void, std::string> delete_chat(const std::string& db_path, const std::string& id) {
  VTRY(conn, db::open(db_path));
  {
    auto st = conn.prepare("DELETE FROM messages WHERE chat_id = ?1");
    if (!st) return std::unexpected(st.error());
    st->bind(1, id);
    if (auto r = st->run(); !r) return r;
  }
  if (auto r = memory::clear(conn, id); !r) return r;
  auto st = conn.prepare("DELETE FROM chats WHERE id = ?1");
  if (!st) return std::unexpected(st.error());
  st->bind(1, id);
  return st->run();
}

std::expected<std::uint64_t, std::string> delete_all_chats(const std::string& db_path) {
  VTRY(conn, db::open(db_path));
  // The count is taken before anything is deleted and is returned only if all three deletions
  // succeed.
  std::uint64_t count = 0;
  {
    auto st = conn.prepare("SELECT COUNT(*) FROM chats");
    if (!st) return std::unexpected(st.error());
    auto row = st->step();
    if (!row) return std::unexpected(row.error());
    if (*row) count = static_cast<std::uint64_t>(st->integer(0));
  }
  if (auto r = conn.exec("DELETE FROM messages"); !r) return std::unexpected(r.error());
  if (auto r = memory::clear_all(conn); !r) return std::unexpected(r.error());
  if (auto r = conn.exec("DELETE FROM chats"); !r) return std::unexpected(r.error());
  return count;
}

// Goes by updated_at alone, so a pinned chat gets no preference here, unlike in the lists.
std::expected<std::optional<models::ChatSummary>, std::string> latest_chat_for_character(
    const std::string& db_path, const std::string& character_id) {
  VTRY(conn, db::open(db_path));
  auto st = conn.prepare("SELECT id FROM chats WHERE character_id = ?1 ORDER BY updated_at DESC LIMIT 1");
  if (!st) return std::unexpected(st.error());
  st->bind(1, character_id);
  auto row = st->step();
  if (!row) return std::unexpected(row.error());
  // Having no chat is a valid answer, an empty optional inside a success, and is kept apart from a
  // failed query.
  if (!*row) return std::optional<models::ChatSummary>{};
  VTRY(s, chat_summary(conn, st->text(0)));
  return std::optional<models::ChatSummary>{std::move(s)};
}

// Keeps the message with the lowest rowid, whatever its role, and removes the others. The chat's
// memory is cleared as well, since it would otherwise outlast the deleted conversation.
std::expected<void, std::string> reset_chat(const std::string& db_path, const std::string& id) {
  VTRY(conn, db::open(db_path));
  std::optional<std::string> first;
  {
    auto st = conn.prepare("SELECT id FROM messages WHERE chat_id = ?1 ORDER BY rowid LIMIT 1");
    if (!st) return std::unexpected(st.error());
    st->bind(1, id);
    auto row = st->step();
    if (!row) return std::unexpected(row.error());
    if (*row) first = st->text(0);
  }
  {
    // The two statements differ in their parameters, so the second value is bound only when a
    // first message was found. A chat without messages takes the shorter form.
    auto st = first ? conn.prepare("DELETE FROM messages WHERE chat_id = ?1 AND id <> ?2")
                    : conn.prepare("DELETE FROM messages WHERE chat_id = ?1");
    if (!st) return std::unexpected(st.error());
    st->bind(1, id);
    if (first) st->bind(2, *first);
    if (auto r = st->run(); !r) return r;
  }
  if (auto r = memory::clear(conn, id); !r) return r;
  return messages::touch_chat(conn, id);
}

// Runs in three stages: check that only a greeting exists, pick the new text, then write the index
// and the text. Both refusals come before the first write, so a rejected request changes nothing.
std::expected<models::ChatDetail, std::string> set_chat_greeting(const std::string& db_path, const std::string& chat_id,
                                                                 std::int64_t greeting_index) {
  VTRY(conn, db::open(db_path));
  std::string character_id, raw_json, first_role, first_id;
  std::int64_t count = 0;
  {
    // One query gathers the card, the message count and the first message. COALESCE turns a
    // missing first message into empty texts, so an empty chat reaches the count check instead of
    // failing here.
    auto st = conn.prepare(
        "SELECT c.character_id, ch.raw_json, "
        "(SELECT COUNT(*) FROM messages m WHERE m.chat_id = c.id), "
        "COALESCE((SELECT m.role FROM messages m WHERE m.chat_id = c.id ORDER BY m.rowid LIMIT 1), ''), "
        "COALESCE((SELECT m.id FROM messages m WHERE m.chat_id = c.id ORDER BY m.rowid LIMIT 1), '') "
        "FROM chats c JOIN characters ch ON ch.id = c.character_id WHERE c.id = ?1");
    if (!st) return fail(db::kChatNotFound);
    st->bind(1, chat_id);
    auto row = st->step();
    if (!row || !*row || !st->is_text(0) || !st->is_text(1) || !st->is_integer(2)) return fail(db::kChatNotFound);
    character_id = st->text(0);
    raw_json = st->text(1);
    count = st->integer(2);
    first_role = st->text(3);
    first_id = st->text(4);
  }
  // A greeting followed by one user message gives a count of 2 and is refused. A chat with no
  // messages is refused too, because there is no row to rewrite.
  if (count != 1 || first_role != "assistant") return fail(kGreetingLocked);

  const auto settings = settings::load(conn);
  VTRY(view, translated_view(conn, character_id, raw_json, settings.target_lang));
  // The strict pick rejects an index past the end, whereas create_chat would quietly use the first
  // message.
  const auto picked = pick_greeting(view, greeting_index, /*strict=*/true);
  if (!picked || utf8::is_blank(picked->first)) return fail(kEmptyGreeting);

  {
    auto st = conn.prepare("UPDATE chats SET greeting_index = ?1 WHERE id = ?2");
    if (!st) return std::unexpected(st.error());
    // Negative indexes have picked the first message, so they are stored as 0: -3 becomes 0. A
    // positive index has already been matched to an existing alternate greeting and is stored
    // unchanged.
    st->bind(1, greeting_index < 0 ? std::int64_t{0} : greeting_index).bind(2, chat_id);
    if (auto r = st->run(); !r) return std::unexpected(r.error());
  }
  {
    // Only the greeting row that was checked above: a message sent since
    // (the check and this write are separate statements) keeps its text.
    auto st = conn.prepare("UPDATE messages SET content = ?1 WHERE chat_id = ?2 AND id = ?3");
    if (!st) return std::unexpected(st.error());
    st->bind(1, utf8::trim(picked->first)).bind(2, chat_id).bind(3, first_id);
    if (auto r = st->run(); !r) return std::unexpected(r.error());
  }
  // Memory is cleared because the only message it could rest on has just been replaced.
  if (auto r = memory::clear(conn, chat_id); !r) return std::unexpected(r.error());
  return load_chat(conn, chat_id);
}

}  // namespace vennic::chats
