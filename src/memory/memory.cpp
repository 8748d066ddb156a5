#include "memory/memory.h"

namespace vennic::memory {

std::expected<void, std::string> clear(db::Connection& conn, std::string_view chat_id) {
  auto st = conn.prepare("DELETE FROM chat_memory WHERE chat_id = ?1");
  if (!st) return std::unexpected(st.error());
  st->bind(1, chat_id);
  return st->run();
}

std::expected<void, std::string> clear_all(db::Connection& conn) {
  auto st = conn.prepare("DELETE FROM chat_memory");
  if (!st) return std::unexpected(st.error());
  return st->run();
}

}  // namespace vennic::memory
