// Changes to characters already in the library: rename, one card text, the
// NSFW flag, duplication, deletion.
#include "card/card.h"
#include "library/library.h"
#include "models/time.h"
#include "platform/files.h"
#include "library/library_internal.h"
#include "models/utf8.h"
#include "png/png.h"

namespace vennic::library {
namespace {

// Changes stored characters through a fresh database connection per call, keeping the row, the
// card JSON inside it, the translations, the chats and the two files on disk in step. An edit that
// reads the card and writes it back does both inside one transaction, so any error returned from
// the lambda undoes the whole edit. Files cannot be rolled back, so their order matters: a copy's
// files are written before its row, and a deleted character's files are removed after the commit.
// Either way a committed row does not point at files that were never written or are already gone.
constexpr std::string_view kBlankName = "Имя не может быть пустым";
constexpr std::string_view kRenameFailed = "Не удалось переименовать персонажа: ";
constexpr std::string_view kReadCardFailed = "Не удалось прочитать карточку: ";
constexpr std::string_view kSaveCopyPngFailed = "Не удалось сохранить копию карточки: ";
constexpr std::string_view kSaveCopyFailed = "Не удалось сохранить копию: ";
constexpr std::string_view kCopyTranslationsFailed = "Не удалось скопировать переводы: ";
constexpr std::string_view kCopySuffix = " (копия)";

std::unexpected<std::string> not_found() { return std::unexpected(std::string(kCharacterNotFound)); }
std::unexpected<std::string> fail(std::string_view prefix, const std::string& cause) {
  return std::unexpected(std::string(prefix) + cause);
}

// Runs a statement that takes only text parameters.
template <class... Args>
std::expected<void, std::string> run(db::Connection& conn, std::string_view sql, const Args&... args) {
  auto st = conn.prepare(sql);
  if (!st) return std::unexpected(st.error());
  // The pre-increment makes the first argument ?1, and the comma fold binds from left to right, so
  // arguments must be passed in the order of the placeholder numbers.
  int i = 0;
  (st->bind(++i, args), ...);
  return st->run();
}

// The paths are collected while the row still exists, because they are needed after it has been
// deleted.
struct StoredFiles {
  std::string png_path;
  std::optional<std::string> avatar_path;
};

// Call this only when the rows are gone or were never committed; otherwise a surviving row would
// point at missing files.
void remove_files(const std::vector<StoredFiles>& files) {
  for (const auto& f : files) {
    platform::remove_quietly(f.png_path);
    if (f.avatar_path) platform::remove_quietly(*f.avatar_path);
  }
}

}  // namespace

std::expected<void, std::string> rename_character(const state::AppState& st, std::string_view id,
                                                  std::string_view name) {
  // The trimmed name is what gets stored everywhere below, so a name of spaces alone is refused
  // before the database is opened.
  const std::string new_name(utf8::trim(name));
  if (new_name.empty()) return std::unexpected(std::string(kBlankName));
  auto conn = db::open(st.data_paths.db_path);
  if (!conn) return std::unexpected(conn.error());

  // Read and write under one write lock: an edit landing meanwhile is
  // neither overwritten nor lost.
  return db::in_transaction(*conn, [&]() -> std::expected<void, std::string> {
    // The old name is kept because the nickname and the chat titles are compared with it after the
    // card has changed.
    std::string old_name;
    std::string raw_json;
    {
      auto q = conn->prepare("SELECT name, raw_json FROM characters WHERE id = ?1");
      if (!q) return not_found();
      q->bind(1, id);
      auto row = q->step();
      // A failed query, an unknown id and a column that is not text all give the same not-found
      // answer.
      if (!row || !*row || !q->is_text(0) || !q->is_text(1)) return not_found();
      old_name = q->text(0);
      raw_json = q->text(1);
    }
    auto card = detail::parse_card(raw_json);
    if (!card) return std::unexpected(card.error());
    // Taken before the name is changed; the nickname test below needs the card as it was.
    const card::CardView view = card::view_from_raw(*card);
    if (auto r = card::set_text(*card, "name", new_name); !r) return std::unexpected(r.error());
    // A nickname that was the old name follows the rename; another stays.
    if (!utf8::is_blank(view.nickname) && utf8::trim(view.nickname) == utf8::trim(old_name)) {
      // Renaming "Anna" to "Eva" turns the nickname " Anna " into "Eva", since both sides are
      // trimmed, but leaves "Annie" alone.
      if (auto r = card::set_text(*card, "nickname", new_name); !r) return std::unexpected(r.error());
    }
    // The name lives both in its own column and inside the card JSON, so one statement writes
    // both. The row was read in this transaction, so it is known to exist.
    if (auto r = run(*conn, "UPDATE characters SET name = ?1, raw_json = ?2 WHERE id = ?3", new_name, json::dump(*card),
                     std::string(id));
        !r)
      return fail(kRenameFailed, r.error());
    // Only chats still titled exactly with the old name follow. After "Anna" becomes "Eva", a chat
    // called "Anna" is "Eva", while "Anna at sea" keeps its title.
    if (auto r = run(*conn, "UPDATE chats SET title = ?1 WHERE character_id = ?2 AND title = ?3", new_name,
                     std::string(id), old_name);
        !r)
      return std::unexpected(r.error());
    // Translations of the old name are dropped in every language, as they would otherwise stand in
    // for the new one.
    if (auto r =
            run(*conn, "DELETE FROM translations WHERE character_id = ?1 AND field_path = 'name'", std::string(id));
        !r)
      return std::unexpected(r.error());
    return {};
  });
}

std::expected<void, std::string> update_character_text(const state::AppState& st, std::string_view id,
                                                       std::string_view path, std::string_view text,
                                                       const std::optional<std::string>& lang) {
  auto conn = db::open(st.data_paths.db_path);
  if (!conn) return std::unexpected(conn.error());
  // A blank language counts as none, so the edit then goes to the card itself.
  if (lang && !utf8::is_blank(*lang)) {
    // One row exists per character, language and field: a second save of the same three replaces
    // text, model and time instead of adding a row. The model 'manual' marks text typed by hand. A
    // single statement needs no explicit transaction.
    auto r = run(*conn,
                 "INSERT INTO translations (character_id, lang, field_path, text, model, updated_at) "
                 "VALUES (?1, ?2, ?3, ?4, 'manual', ?5) "
                 "ON CONFLICT(character_id, lang, field_path) DO UPDATE SET "
                 "text = excluded.text, model = 'manual', updated_at = excluded.updated_at",
                 std::string(id), *lang, std::string(path), std::string(text), models::now());
    if (!r) return fail(kSaveTranslationFailedPrefix, r.error());
    return {};
  }

  return db::in_transaction(*conn, [&]() -> std::expected<void, std::string> {
    // The whole card is read again inside the transaction because the whole JSON is written back;
    // a copy read earlier could undo another edit to a different field.
    auto raw_json = detail::read_raw_json(*conn, id);
    if (!raw_json) return std::unexpected(raw_json.error());
    auto card = detail::parse_card(*raw_json);
    if (!card) return std::unexpected(card.error());
    // The path picks the field inside the card. If it cannot be set, the error leaves the
    // transaction before anything is written.
    if (auto r = card::set_text(*card, path, text); !r) return std::unexpected(r.error());
    if (auto r = run(*conn, "UPDATE characters SET raw_json = ?1 WHERE id = ?2", json::dump(*card), std::string(id));
        !r)
      return fail(kSaveCardFailedPrefix, r.error());
    // The translations of the old text no longer translate the new one.
    if (auto r = run(*conn, "DELETE FROM translations WHERE character_id = ?1 AND field_path = ?2", std::string(id),
                     std::string(path));
        !r)
      return std::unexpected(r.error());
    return {};
  });
}

std::expected<void, std::string> set_character_nsfw(const state::AppState& st, std::string_view id, bool nsfw) {
  auto conn = db::open(st.data_paths.db_path);
  if (!conn) return std::unexpected(conn.error());
  auto q = conn->prepare("UPDATE characters SET nsfw = ?1 WHERE id = ?2");
  if (!q) return std::unexpected(q.error());
  q->bind(1, nsfw).bind(2, id);
  if (auto r = q->run(); !r) return std::unexpected(r.error());
  // An UPDATE that matches no row succeeds, so the change count is what reveals an unknown id. A
  // row that already had this flag still counts as changed.
  if (conn->changes() == 0) return not_found();
  return {};
}

std::expected<models::CharacterSummary, std::string> duplicate_character(const state::AppState& st,
                                                                         std::string_view id) {
  auto conn = db::open(st.data_paths.db_path);
  if (!conn) return std::unexpected(conn.error());
  std::string name, png_path, tags, spec_version, raw_json;
  std::int64_t nsfw = 0;
  {
    auto q = conn->prepare("SELECT name, png_path, tags, spec_version, raw_json, nsfw FROM characters WHERE id = ?1");
    if (!q) return not_found();
    q->bind(1, id);
    auto row = q->step();
    if (!row || !*row) return not_found();
    // Columns 0 to 4 are the text ones and column 5 is the integer flag; these indexes must follow
    // the order of the SELECT list.
    for (int c = 0; c < 5; ++c)
      if (!q->is_text(c)) return not_found();
    if (!q->is_integer(5)) return not_found();
    name = q->text(0);
    png_path = q->text(1);
    tags = q->text(2);
    spec_version = q->text(3);
    raw_json = q->text(4);
    nsfw = q->integer(5);
  }
  auto card = detail::parse_card(raw_json);
  if (!card) return std::unexpected(card.error());

  // "Anna" gives "Anna (копия)", and copying that copy gives "Anna (копия) (копия)", as an
  // existing suffix is not looked for.
  const std::string copy_name = name + std::string(kCopySuffix);
  // The same new id names the row, the card PNG and the thumbnail.
  const std::string copy_id = models::new_uuid();
  // Only a card with a "data" object gets the copy's name; a flat V1 card
  // keeps its own.
  if (card->is_object()) {
    auto data = card->find("data");
    if (data != card->end() && data->is_object()) {
      // The nickname follows only when it equals the stored name exactly, without the trimming
      // that rename_character applies.
      auto nick = data->find("nickname");
      if (nick != data->end() && nick->is_string() && nick->get_ref<const std::string&>() == name)
        (*data)["nickname"] = copy_name;
      (*data)["name"] = copy_name;
    }
  }
  // Built after the names were changed, so the cards embedded in the copy's PNG agree with the
  // JSON stored in its row.
  const auto pair = card::export_pair(*card, card::view_from_raw(*card));

  // Picture and card are prepared completely before the first write, so a failure up to here
  // leaves nothing to clean up.
  auto source = platform::read_file(png_path);
  if (!source) return fail(kReadCardFailed, source.error());
  auto png = png::embed_cards(*source, pair.v3, pair.v2);
  if (!png) return std::unexpected(png.error());

  const std::string copy_png = detail::card_png_path(st, copy_id);
  if (auto w = platform::write_file_replacing(copy_png, *png); !w) return fail(kSaveCopyPngFailed, w.error());
  std::optional<std::string> copy_thumb = detail::thumb_path(st, copy_id);
  // A copy without a thumbnail is still a good copy: on failure the path is cleared, and the row
  // is stored with no avatar_path.
  if (!make_thumb(*png, *copy_thumb)) copy_thumb.reset();

  // Remembers how far the transaction got, so that its single error can be given the matching
  // prefix. It starts at kInsert, which therefore also covers a transaction that could not begin.
  enum class Step { kInsert, kTranslations, kCommit };
  Step at = Step::kInsert;
  auto tx = db::in_transaction(*conn, [&]() -> std::expected<void, std::string> {
    auto ins = conn->prepare(
        "INSERT INTO characters (id, name, png_path, avatar_path, spec_version, raw_json, tags, nsfw, hash, "
        "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
    if (!ins) return std::unexpected(ins.error());
    // The hash is taken from the copy's own PNG, not from the source row. The duplicate check on
    // import compares file hashes, so importing this exact file finds the copy.
    ins->bind(1, copy_id)
        .bind(2, copy_name)
        .bind(3, copy_png)
        .bind(4, copy_thumb)
        .bind(5, spec_version)
        .bind(6, json::dump(*card))
        .bind(7, tags)
        .bind(8, nsfw)
        .bind(9, sha256_hex(*png))
        .bind(10, models::now());
    if (auto r = ins->run(); !r) return r;
    at = Step::kTranslations;
    // A translated name is what the library shows: it gets the copy mark
    // too, so the copy never looks like its source.
    if (auto r = run(*conn,
                     "INSERT INTO translations (character_id, lang, field_path, text, model, updated_at) "
                     "SELECT ?1, lang, field_path, "
                     "CASE WHEN field_path = 'name' AND trim(text) <> '' THEN text || ?3 ELSE text END, "
                     "model, updated_at FROM translations WHERE character_id = ?2",
                     copy_id, std::string(id), std::string(kCopySuffix));
        !r)
      return r;
    at = Step::kCommit;
    return {};
  });
  if (!tx) {
    // The row was not committed, so nothing refers to the files written above.
    remove_files({{copy_png, copy_thumb}});
    switch (at) {
      case Step::kInsert: return fail(kSaveCopyFailed, tx.error());
      case Step::kTranslations: return fail(kCopyTranslationsFailed, tx.error());
      case Step::kCommit: return std::unexpected(tx.error());
    }
  }
  // Read after the commit, so the caller gets the copy as it was stored.
  return character_summary(*conn, copy_id);
}

std::expected<void, std::string> delete_character(const state::AppState& st, std::string_view id) {
  auto conn = db::open(st.data_paths.db_path);
  if (!conn) return std::unexpected(conn.error());
  StoredFiles files;
  {
    // Read first, since the paths are lost with the row. The avatar path may be absent, but a row
    // without a text png_path is reported as not found.
    auto q = conn->prepare("SELECT png_path, avatar_path FROM characters WHERE id = ?1");
    if (!q) return not_found();
    q->bind(1, id);
    auto row = q->step();
    if (!row || !*row || !q->is_text(0)) return not_found();
    files = {q->text(0), q->optional_text(1)};
  }
  const std::string cid(id);
  // One immediate transaction: a chat created meanwhile for this character
  // (create_chat inserts only while the character row exists) is either
  // deleted with it or refused, never left behind without its character.
  auto deleted = db::in_transaction(*conn, [&]() -> std::expected<void, std::string> {
    // The order matters: messages and chat memory are found through the chats, so they go before
    // them, and the character row goes last.
    for (std::string_view sql : {
             "DELETE FROM messages WHERE chat_id IN (SELECT id FROM chats WHERE character_id = ?1)",
             "DELETE FROM chat_memory WHERE chat_id IN (SELECT id FROM chats WHERE character_id = ?1)",
             "DELETE FROM chats WHERE character_id = ?1",
             "DELETE FROM translations WHERE character_id = ?1",
             "DELETE FROM characters WHERE id = ?1",
         }) {
      if (auto r = run(*conn, sql, cid); !r) return r;
    }
    return {};
  });
  if (!deleted) return deleted;
  // Only after the commit: had the deletion failed, the character would still need its files. An
  // interruption between the two leaves stray files, not a broken character.
  remove_files({files});
  return {};
}

std::expected<std::uint64_t, std::string> delete_all_characters(const state::AppState& st) {
  auto conn = db::open(st.data_paths.db_path);
  if (!conn) return std::unexpected(conn.error());
  // Filled inside the transaction but used after it, so it has to outlive the lambda.
  std::vector<StoredFiles> files;
  // One immediate transaction: an import that finishes meanwhile is either
  // wholly counted and deleted or wholly kept, and its files are never
  // removed under a surviving row.
  auto count = db::in_transaction(*conn, [&]() -> std::expected<std::uint64_t, std::string> {
    {
      auto q = conn->prepare("SELECT png_path, avatar_path FROM characters");
      if (!q) return std::unexpected(q.error());
      for (;;) {
        auto row = q->step();
        if (!row) return std::unexpected(row.error());
        if (!*row) break;
        // A row without a text png_path adds no files to remove, yet it is still counted and
        // deleted.
        if (q->is_text(0)) files.push_back({q->text(0), q->optional_text(1)});
      }
    }
    std::uint64_t n = 0;
    {
      // Counted by a query and not by the size of the file list, which can be shorter than the
      // table.
      auto q = conn->prepare("SELECT COUNT(*) FROM characters");
      if (!q) return std::unexpected(q.error());
      auto row = q->step();
      if (!row) return std::unexpected(row.error());
      n = *row ? static_cast<std::uint64_t>(q->integer(0)) : 0;
    }
    // Must run while both chats and characters still have their rows, because the nested selects
    // find the messages through them.
    if (auto r = run(*conn,
                     "DELETE FROM messages WHERE chat_id IN (SELECT id FROM chats WHERE character_id IN "
                     "(SELECT id FROM characters))");
        !r)
      return std::unexpected(r.error());
    // Characters go last, as the chats are chosen by the ids still in that table. Chat memory and
    // translations are emptied whole, so their place in the list does not matter.
    for (std::string_view sql :
         {"DELETE FROM chat_memory", "DELETE FROM chats WHERE character_id IN (SELECT id FROM characters)",
          "DELETE FROM translations", "DELETE FROM characters"}) {
      if (auto r = run(*conn, sql); !r) return std::unexpected(r.error());
    }
    return n;
  });
  if (!count) return std::unexpected(count.error());
  // On an error the function has returned already, so files are removed only for rows that are
  // really gone.
  remove_files(files);
  return *count;
}

}  // namespace vennic::library
