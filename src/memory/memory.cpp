/*
 * Stores a summary of a chat's opening messages and decides later whether it still fits the chat.
 * load_messages supplies the ordered list the rest depends on: build_chunks turns messages into
 * labelled text, and source_hash fingerprints the prefix a summary covers. save keeps summary,
 * hash and count together in one row, and load brings them back. select_for_history compares the
 * count with the history window, then has usable_prefix recompute the hash, so an edit inside the
 * covered prefix rules the summary out.
 */
#include "memory/memory.h"

#include <array>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "chat/macros.h"
#include "chat/prompt.h"
#include "models/handle.h"
#include "models/time.h"
#include "models/utf8.h"

namespace vennic::memory {
namespace {

constexpr std::string_view kLoadFailed = "Не удалось загрузить память чата: {}";
constexpr std::string_view kSaveFailed = "Не удалось сохранить память чата: {}";
constexpr std::string_view kNegativeCount = "отрицательное число сообщений в памяти";
constexpr std::string_view kContinued = " (continued)";

std::string load_error(std::string_view cause) { return fmt::format(kLoadFailed, cause); }
std::string save_error(std::string_view cause) { return fmt::format(kSaveFailed, cause); }

// Writes the length in front of the field so that field borders count: "id" + "user" and "i" +
// "duser" join to the same bytes but hash apart. Shifting sends the low byte first whatever the
// machine's byte order, e.g. 300 gives 2c 01 and six zeros.
void hash_field(EVP_MD_CTX* ctx, std::string_view field) {
  std::array<unsigned char, 8> len{};
  std::uint64_t n = field.size();
  for (auto& b : len) {
    b = static_cast<unsigned char>(n & 0xff);
    n >>= 8;
  }
  EVP_DigestUpdate(ctx, len.data(), len.size());
  EVP_DigestUpdate(ctx, field.data(), field.size());
}

std::string_view speaker_of(std::string_view role, std::string_view character, std::string_view user) {
  if (role == "assistant") return character;
  if (role == "user") return user;
  return role;
}

}  // namespace

std::expected<std::optional<StoredMemory>, std::string> load(db::Connection& conn, std::string_view chat_id) {
  auto st = conn.prepare("SELECT summary, covered_count, source_hash FROM chat_memory WHERE chat_id = ?1");
  if (!st) return std::unexpected(load_error(st.error()));
  st->bind(1, chat_id);
  auto row = st->step();
  if (!row) return std::unexpected(load_error(row.error()));
  if (!*row) return std::optional<StoredMemory>{};
  const std::int64_t covered = st->integer(1);
  // Checked while still signed: cast to unsigned, -1 would turn into a huge count.
  if (covered < 0) return std::unexpected(load_error(kNegativeCount));
  return std::optional<StoredMemory>{StoredMemory{st->text(0), st->text(2), static_cast<std::uint64_t>(covered)}};
}

std::expected<void, std::string> save(db::Connection& conn, std::string_view chat_id, std::string_view summary,
                                      std::string_view source_hash, std::uint64_t covered_count,
                                      std::string_view model) {
  // The conflict branch replaces every column but the key, so summary, hash and count in a row
  // come from the same save.
  auto st = conn.prepare(
      "INSERT INTO chat_memory (chat_id, summary, source_hash, covered_count, model, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(chat_id) DO UPDATE SET summary = excluded.summary, "
      "source_hash = excluded.source_hash, covered_count = excluded.covered_count, model = excluded.model, "
      "updated_at = excluded.updated_at");
  if (!st) return std::unexpected(save_error(st.error()));
  st->bind(1, chat_id)
      .bind(2, summary)
      .bind(3, source_hash)
      .bind(4, static_cast<std::int64_t>(covered_count))
      .bind(5, model)
      .bind(6, models::now());
  if (auto r = st->run(); !r) return std::unexpected(save_error(r.error()));
  return {};
}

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

std::expected<std::vector<models::Message>, std::string> load_messages(db::Connection& conn, std::string_view chat_id) {
  auto st = conn.prepare("SELECT id, role, content, created_at FROM messages WHERE chat_id = ?1 ORDER BY rowid");
  if (!st) return std::unexpected(st.error());
  st->bind(1, chat_id);
  std::vector<models::Message> out;
  while (true) {
    auto row = st->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) break;
    // A skipped row takes no place in the list, so covered_count counts returned messages, not
    // table rows.
    if (!st->is_text(0) || !st->is_text(1) || !st->is_text(2) || !st->is_text(3)) continue;
    out.push_back({st->text(0), st->text(1), st->text(2), st->text(3)});
  }
  return out;
}

std::string source_hash(std::span<const models::Message> messages) {
  const models::Owned<EVP_MD_CTX, EVP_MD_CTX_free> ctx(EVP_MD_CTX_new());
  EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
  for (const auto& m : messages) {
    hash_field(ctx.get(), m.id);
    hash_field(ctx.get(), m.role);
    hash_field(ctx.get(), m.content);
  }
  std::array<unsigned char, 32> digest{};
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx.get(), digest.data(), &len);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(64);
  for (unsigned char b : digest) {
    out += kHex[b >> 4];
    out += kHex[b & 0xf];
  }
  return out;
}

bool usable_prefix(std::span<const models::Message> messages, const StoredMemory& memory) {
  const std::uint64_t n = messages.size();
  const std::uint64_t c = memory.covered_count;
  // The order matters: c > n is ruled out before the unsigned n - c could wrap, and before
  // first(c) would reach past the end. With 8 messages, 6 covered leaves 2 and passes, 7 leaves 1
  // and fails.
  if (c < 1 || c > n || n - c < kMinTail) return false;
  return source_hash(messages.first(static_cast<std::size_t>(c))) == memory.source_hash;
}

std::optional<StoredMemory> select_for_history(std::span<const models::Message> messages,
                                               const std::optional<StoredMemory>& memory) {
  const std::size_t window_start = chat::recent_start_with(messages, chat::kHistoryBudget, chat::kHistoryCap);
  if (window_start == 0 || !memory) return std::nullopt;
  // window_start is the number of messages the window drops. If it drops 5 and the memory covers
  // 4, the fifth would be in neither; covering 7 merely repeats two.
  if (memory->covered_count < window_start) return std::nullopt;
  if (!usable_prefix(messages, *memory)) return std::nullopt;
  return memory;
}

std::vector<std::string> build_chunks(std::span<const models::Message> messages, std::string_view character_name,
                                      std::string_view user_name) {
  std::vector<std::string> chunks;
  std::string chunk;
  std::size_t chunk_len = 0;
  auto add_block = [&](std::string_view label, bool continued, std::string_view piece) {
    std::string block = "[";
    block += label;
    if (continued) block += kContinued;
    block += "]\n";
    block += piece;
    block += "\n\n";
    const std::size_t len = utf8::count(block);
    // An empty chunk takes any block, so an oversized one is kept whole and no empty chunk is
    // pushed. kPieceLimit leaves 80 characters for the label and line breaks: a continued block
    // needs 17 plus the name, so names up to 63 characters fit.
    if (!chunk.empty() && chunk_len + len > kChunkBudget) {
      chunks.push_back(std::move(chunk));
      chunk.clear();
      chunk_len = 0;
    }
    chunk += block;
    chunk_len += len;
  };

  for (const auto& m : messages) {
    const std::string replaced = chat::replace_macros(m.content, character_name, user_name);
    // Trimmed after the macros are replaced, since a message may hold nothing but macros that
    // vanish. text views replaced, which therefore has to live through the loop below.
    std::string_view text = utf8::trim(replaced);
    if (text.empty()) continue;
    const std::string_view speaker = speaker_of(m.role, character_name, user_name);
    bool continued = false;
    do {
      const std::string_view piece = utf8::take(text, kPieceLimit);
      add_block(speaker, continued, piece);
      text.remove_prefix(piece.size());
      continued = true;
    } while (!text.empty());
  }
  if (!chunk.empty()) chunks.push_back(std::move(chunk));
  return chunks;
}

std::string clamp_summary(std::string_view text) {
  const std::string_view trimmed = utf8::trim(text);
  if (utf8::count(trimmed) <= kSummaryLimit) return std::string(trimmed);
  std::string_view kept = utf8::take(trimmed, kSummaryLimit);
  std::size_t last_space = std::string_view::npos;
  for (std::size_t pos = 0; pos < kept.size();) {
    const std::size_t at = pos;
    // next moves pos past the character, so its first byte is remembered in at; last_space is a
    // byte offset, as substr needs.
    if (utf8::is_space(utf8::next(kept, pos))) last_space = at;
  }
  // Compares bytes, not characters: in two-byte Cyrillic text the limit is reached after about
  // 1,500 letters.
  if (last_space != std::string_view::npos && last_space > kClampMinBytes) kept = kept.substr(0, last_space);
  return std::string(utf8::trim_end(kept));
}

}  // namespace vennic::memory
