/*
 * Writes, edits and deletes message rows. `insert_message` works on the caller's connection, while
 * `update_message` and `delete_message` open their own, require that a row of the given chat was
 * changed, and finish with `touch_chat` so the chat's update time follows the edit.
 */
#include "messages/messages.h"

#include <fmt/format.h>

#include "models/time.h"
#include "models/utf8.h"

namespace vennic::messages {
namespace {

constexpr std::string_view kEmptyMessage = "Сообщение не может быть пустым";
constexpr std::string_view kSaveMessageFailed = "Не удалось сохранить сообщение: {}";

}  // namespace

std::expected<models::Message, std::string> insert_message(db::Connection& conn, std::string_view chat_id,
                                                           std::string_view role, std::string_view content) {
  // The id and time are made here, and the same record is bound and returned, so the caller gets
  // the stored values without reading them back.
  models::Message m{models::new_uuid(), std::string(role), std::string(content), models::now()};
  auto st = conn.prepare("INSERT INTO messages (id, chat_id, role, content, created_at) VALUES (?1, ?2, ?3, ?4, ?5)");
  if (!st) return std::unexpected(fmt::format(kSaveMessageFailed, st.error()));
  st->bind(1, m.id).bind(2, chat_id).bind(3, m.role).bind(4, m.content).bind(5, m.created_at);
  if (auto r = st->run(); !r) return std::unexpected(fmt::format(kSaveMessageFailed, r.error()));
  return m;
}

// A chat id that matches no row is not an error: the number of changed rows is not looked at.
std::expected<void, std::string> touch_chat(db::Connection& conn, std::string_view chat_id) {
  auto st = conn.prepare("UPDATE chats SET updated_at = ?1 WHERE id = ?2");
  if (!st) return std::unexpected(st.error());
  st->bind(1, models::now()).bind(2, chat_id);
  return st->run();
}

std::expected<models::Message, std::string> update_message(const std::string& db_path, const std::string& chat_id,
                                                           const std::string& message_id, const std::string& content) {
  const std::string text(utf8::trim(content));
  // Checked after trimming and before the database is opened, so text of white space alone is
  // refused without any write.
  if (text.empty()) return std::unexpected(std::string(kEmptyMessage));
  auto conn = db::open(db_path);
  if (!conn) return std::unexpected(conn.error());

  // The chat id is part of the condition, so a message id from another chat changes nothing and is
  // reported as not found.
  auto upd = conn->prepare("UPDATE messages SET content = ?1 WHERE id = ?2 AND chat_id = ?3");
  if (!upd) return std::unexpected(upd.error());
  upd->bind(1, text).bind(2, message_id).bind(3, chat_id);
  if (auto r = upd->run(); !r) return std::unexpected(r.error());
  if (conn->changes() == 0) return std::unexpected(std::string(kMessageNotFound));

  // The caller supplies neither role nor creation time, so they are read back to complete the
  // returned record. The id alone is enough here because the update above has already matched it
  // to the chat.
  auto sel = conn->prepare("SELECT role, created_at FROM messages WHERE id = ?1");
  if (!sel) return std::unexpected(sel.error());
  sel->bind(1, message_id);
  auto row = sel->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::unexpected(std::string(kMessageNotFound));
  models::Message m{message_id, sel->text(0), text, sel->text(1)};

  if (auto r = touch_chat(*conn, chat_id); !r) return std::unexpected(r.error());
  return m;
}

std::expected<void, std::string> delete_message(const std::string& db_path, const std::string& chat_id,
                                                const std::string& message_id) {
  auto conn = db::open(db_path);
  if (!conn) return std::unexpected(conn.error());
  auto del = conn->prepare("DELETE FROM messages WHERE id = ?1 AND chat_id = ?2");
  if (!del) return std::unexpected(del.error());
  del->bind(1, message_id).bind(2, chat_id);
  if (auto r = del->run(); !r) return std::unexpected(r.error());
  // Must be read before `touch_chat` runs, whose own UPDATE would replace the count.
  if (conn->changes() == 0) return std::unexpected(std::string(kMessageNotFound));
  return touch_chat(*conn, chat_id);
}

}  // namespace vennic::messages
