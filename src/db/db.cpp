/*
 * Wraps SQLite connections and statements, brings a database file up to the current schema and
 * reads the settings of one chat. init must have run on a file before queries rely on its tables
 * and columns, because open merely connects and configures. Error texts come from the connection's
 * last failure, so they are fetched right after the failing call and passed upwards as strings.
 * The busy timeout is process-wide state that open copies into a new connection.
 */
#include "db/db.h"
#include "db/timeout.h"
#include "db/texts.h"
#include "models/try.h"

#include <atomic>
#include <chrono>

#include <sqlite3.h>

#include <fmt/format.h>

namespace vennic::db {
namespace {

constexpr std::string_view kChatSchemaFailed = "Не удалось обновить схему чатов: {}";
constexpr std::string_view kSchemaFailed = "Не удалось обновить схему: {}";

// IF NOT EXISTS leaves an existing table as it is, so a column added here also needs an ALTER
// TABLE step in init for older files. No foreign keys are declared: deleting a character or a chat
// does not by itself remove the rows that refer to it. The UNIQUE hash makes the database refuse a
// second character row with the same hash.
constexpr std::string_view kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS characters (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  png_path TEXT NOT NULL,
  avatar_path TEXT,
  spec_version TEXT NOT NULL,
  raw_json TEXT NOT NULL,
  tags TEXT NOT NULL DEFAULT '[]',
  nsfw INTEGER NOT NULL DEFAULT 0,
  hash TEXT NOT NULL UNIQUE,
  created_at TEXT NOT NULL,
  greeting_count INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE IF NOT EXISTS translations (
  character_id TEXT NOT NULL,
  lang TEXT NOT NULL,
  field_path TEXT NOT NULL,
  text TEXT NOT NULL,
  model TEXT NOT NULL DEFAULT '',
  updated_at TEXT NOT NULL,
  PRIMARY KEY (character_id, lang, field_path)
);
CREATE TABLE IF NOT EXISTS chats (
  id TEXT PRIMARY KEY,
  character_id TEXT NOT NULL,
  title TEXT NOT NULL,
  greeting_index INTEGER NOT NULL DEFAULT 0,
  model TEXT NOT NULL DEFAULT '',
  max_tokens INTEGER NOT NULL DEFAULT 0,
  reply_length TEXT NOT NULL DEFAULT '',
  user_name TEXT NOT NULL DEFAULT '',
  user_age TEXT NOT NULL DEFAULT '',
  user_description TEXT NOT NULL DEFAULT '',
  author_note TEXT NOT NULL DEFAULT '',
  pinned INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS messages (
  id TEXT PRIMARY KEY,
  chat_id TEXT NOT NULL,
  role TEXT NOT NULL,
  content TEXT NOT NULL,
  created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS settings (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS chat_memory (
  chat_id TEXT PRIMARY KEY,
  summary TEXT NOT NULL,
  source_hash TEXT NOT NULL,
  covered_count INTEGER NOT NULL,
  model TEXT NOT NULL DEFAULT '',
  updated_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_messages_chat ON messages(chat_id);
CREATE INDEX IF NOT EXISTS idx_chats_character ON chats(character_id);
CREATE INDEX IF NOT EXISTS idx_translations_character ON translations(character_id, lang);
)SQL";

// The handle is null when SQLite could not allocate it. Otherwise the message belongs to the
// connection and a later call may replace it, so it is copied at once.
std::string errmsg(sqlite3* db) { return db ? sqlite3_errmsg(db) : "out of memory"; }

// A character's greeting count kept beside its card JSON, so that lists do
// not parse every card: the string elements of "alternate_greetings" in the
// card's source object (the value under "data" when the card has that key,
// whatever it holds, else the card itself), plus one; 1 for a text that is
// not JSON. The same count the card view gives. Triggers keep it in step
// with every write of raw_json, whoever makes it.
constexpr std::string_view kGreetingCountOf = R"SQL(
CASE WHEN json_valid(raw_json) THEN 1 + (SELECT count(*) FROM json_each(
  CASE
    WHEN json_type(raw_json) = 'object' AND json_type(raw_json, '$.data') IS NOT NULL THEN
      CASE WHEN json_type(raw_json, '$.data.alternate_greetings') = 'array'
           THEN json_extract(raw_json, '$.data.alternate_greetings') ELSE '[]' END
    WHEN json_type(raw_json) = 'object' AND json_type(raw_json, '$.alternate_greetings') = 'array'
      THEN json_extract(raw_json, '$.alternate_greetings')
    ELSE '[]'
  END) WHERE type = 'text') ELSE 1 END)SQL";

// Both triggers and the back-fill in init share kGreetingCountOf, so they count alike:
// {"data":{"alternate_greetings":["a","b",3]}} has two text elements and gives 3. The update
// trigger watches raw_json and writes greeting_count, so it does not set itself off. Because of IF
// NOT EXISTS, an edited expression does not replace triggers a database already has; they would
// have to be dropped first.
std::string greeting_triggers() {
  return fmt::format(R"SQL(
CREATE TRIGGER IF NOT EXISTS characters_greeting_count_insert AFTER INSERT ON characters BEGIN
  UPDATE characters SET greeting_count = {0} WHERE rowid = NEW.rowid;
END;
CREATE TRIGGER IF NOT EXISTS characters_greeting_count_update AFTER UPDATE OF raw_json ON characters BEGIN
  UPDATE characters SET greeting_count = {0} WHERE rowid = NEW.rowid;
END;)SQL",
                     kGreetingCountOf);
}

}  // namespace

// The v2 form accepts null and, while statements are still open, puts off the real close until the
// last one is finalised, so a statement may be destroyed after its connection.
void close_connection(sqlite3* db) noexcept { sqlite3_close_v2(db); }
void finalize_statement(sqlite3_stmt* stmt) noexcept { sqlite3_finalize(stmt); }

std::expected<void, std::string> Connection::exec(std::string_view sql) {
  // sqlite3_exec needs a terminating zero, which a string_view does not promise. It runs the
  // statements of the text in turn and stops at the first failure; the work of earlier ones stays
  // unless a transaction surrounds them.
  const std::string text(sql);
  char* err = nullptr;
  if (sqlite3_exec(db_.get(), text.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    // Copied before sqlite3_free releases the buffer; freeing null is allowed.
    std::string msg = err ? err : errmsg(db_.get());
    sqlite3_free(err);
    return std::unexpected(std::move(msg));
  }
  return {};
}

std::expected<Statement, std::string> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  // The length is given, so the view needs no terminating zero. No tail pointer is requested: the
  // first statement is compiled and text after it is ignored, so scripts belong in exec.
  if (sqlite3_prepare_v2(db_.get(), sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return std::unexpected(errmsg(db_.get()));
  }
  return Statement(db_.get(), stmt);
}

std::int64_t Connection::changes() const { return sqlite3_changes64(db_.get()); }

std::string Connection::last_error() const { return errmsg(db_.get()); }

Statement& Statement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text during the call, so the caller's buffer may go
  // before step runs. Parameter indexes start at 1, unlike the column indexes of the readers
  // below, which start at 0.
  sqlite3_bind_text64(stmt_.get(), index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
  sqlite3_bind_int64(stmt_.get(), index, value);
  return *this;
}

Statement& Statement::bind_null(int index) {
  sqlite3_bind_null(stmt_.get(), index);
  return *this;
}

Statement& Statement::bind(int index, const std::optional<std::string>& text) {
  // An empty string stays an empty text; a missing one becomes NULL. The explicit string_view is
  // needed because a plain std::string would fit this overload and the text one equally well.
  return text ? bind(index, std::string_view(*text)) : bind_null(index);
}

std::expected<bool, std::string> Statement::step() {
  // Three outcomes: true means a row is ready to read, false means the statement has finished, and
  // anything else, a lock still held after the busy timeout included, is an error.
  const int rc = sqlite3_step(stmt_.get());
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return std::unexpected(errmsg(db_));
}

std::expected<void, std::string> Statement::run() {
  // Rows are stepped over and discarded until the statement is done, so one that yields rows also
  // runs to its end.
  for (;;) {
    VTRY(more, step());
    if (!more) return {};
  }
}

// Ask for the type before calling text(): reading another type as text converts the value, and
// SQLite leaves the reported type undefined after a conversion.
bool Statement::is_null(int col) const { return sqlite3_column_type(stmt_.get(), col) == SQLITE_NULL; }
bool Statement::is_text(int col) const { return sqlite3_column_type(stmt_.get(), col) == SQLITE_TEXT; }
bool Statement::is_integer(int col) const { return sqlite3_column_type(stmt_.get(), col) == SQLITE_INTEGER; }

std::string Statement::text(int col) const {
  // The text is fetched before its length, since the fetch may convert the value and the length
  // must describe the converted form. With an explicit length, zero bytes inside the text survive.
  // NULL reads as an empty string; optional_text tells the two apart.
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_.get(), col));
  const int n = sqlite3_column_bytes(stmt_.get(), col);
  return p ? std::string(p, static_cast<std::size_t>(n)) : std::string();
}

std::optional<std::string> Statement::optional_text(int col) const {
  if (is_null(col)) return std::nullopt;
  return text(col);
}

std::int64_t Statement::integer(int col) const { return sqlite3_column_int64(stmt_.get(), col); }

void Statement::reset() {
  sqlite3_reset(stmt_.get());
  // sqlite3_reset keeps the bound values. Clearing them makes a parameter that is not bound again
  // NULL instead of a leftover of the previous run.
  sqlite3_clear_bindings(stmt_.get());
}

namespace {
std::atomic<std::int64_t> g_busy_timeout_ms{5000};
}  // namespace

std::chrono::milliseconds busy_timeout() { return std::chrono::milliseconds(g_busy_timeout_ms.load()); }
// Affects connections opened afterwards; those already open keep the value they were given.
void set_busy_timeout(std::chrono::milliseconds timeout) { g_busy_timeout_ms.store(timeout.count()); }

std::expected<Connection, std::string> open(const std::string& path) {
  sqlite3* handle = nullptr;
  // NOMUTEX drops SQLite's own locking per connection, so two threads must not use one connection
  // at the same time; separate connections are fine. The URI flag lets path be a "file:" address,
  // and CREATE makes a missing file.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(path.c_str(), &handle, flags, nullptr);
  // Takes ownership before rc is looked at, because SQLite usually hands out a handle even when
  // opening fails and it must still be closed. The error text below is built while conn is alive.
  Connection conn(handle);
  if (rc != SQLITE_OK) return std::unexpected(fmt::format("Не удалось открыть базу данных: {}", errmsg(handle)));
  // Extended codes refine the failures; SQLITE_OK, SQLITE_ROW and SQLITE_DONE keep their values,
  // so the comparisons in this code still hold.
  sqlite3_extended_result_codes(handle, 1);
  sqlite3_busy_timeout(handle, static_cast<int>(busy_timeout().count()));
  (void)conn.exec("PRAGMA journal_mode=WAL");
  (void)conn.exec("PRAGMA synchronous=NORMAL");
  return conn;
}

std::expected<void, std::string> checkpoint(Connection& conn) {
  // A passive checkpoint copies what it can without waiting for readers or writers, so success
  // does not promise that the whole log has reached the database file. The null name covers all
  // attached databases.
  if (sqlite3_wal_checkpoint_v2(conn.handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) != SQLITE_OK)
    return std::unexpected(conn.last_error());
  return {};
}

std::expected<std::int64_t, std::string> data_version(Connection& conn) {
  // The number changes when another connection commits to the file, not on this connection's own
  // commits. It has meaning only in comparison with an earlier value read through the same
  // connection.
  VTRY(stmt, conn.prepare("PRAGMA data_version"));
  VTRY(row, stmt.step());
  if (!row || !stmt.is_integer(0)) return std::unexpected(conn.last_error());
  return stmt.integer(0);
}

std::expected<bool, std::string> has_column(Connection& conn, std::string_view table, std::string_view column) {
  VTRY(stmt, conn.prepare(fmt::format("PRAGMA table_info({})", table)));
  for (;;) {
    VTRY(row, stmt.step());
    if (!row) return false;
    // Column 1 of table_info is the column's name; the comparison is case-sensitive.
    if (stmt.is_text(1) && stmt.text(1) == column) return true;
  }
}

std::expected<void, std::string> init(const std::string& path) {
  // Meant to run at each start: every step either tolerates what exists or tests for it first, so
  // a database already up to date passes through. A new file gets its columns from kSchema and
  // skips the ALTER steps.
  VTRY(conn, open(path));
  if (auto r = conn.exec(kSchema); !r)
    return std::unexpected(fmt::format("Не удалось инициализировать базу данных: {}", r.error()));

  // SQLite refuses to add a NOT NULL column without a non-null default, so old rows get an empty
  // text. The loop must come before the max_tokens step, whose back-fill reads reply_length.
  for (const char* col : {"model", "reply_length", "user_name", "user_age", "user_description", "author_note"}) {
    VTRY(has, has_column(conn, "chats", col));
    if (!has) {
      if (auto r = conn.exec(fmt::format("ALTER TABLE chats ADD COLUMN {} TEXT NOT NULL DEFAULT ''", col)); !r)
        return std::unexpected(fmt::format(kChatSchemaFailed, r.error()));
    }
  }

  VTRY(has_pinned, has_column(conn, "chats", "pinned"));
  if (!has_pinned) {
    if (auto r = conn.exec("ALTER TABLE chats ADD COLUMN pinned INTEGER NOT NULL DEFAULT 0"); !r)
      return std::unexpected(fmt::format(kChatSchemaFailed, r.error()));
  }

  // A column and its one-time back-fill go in one transaction: were they
  // separate, a crash between them would leave the column present and the
  // back-fill never run (the next start sees the column and skips it).
  VTRY(has_max, has_column(conn, "chats", "max_tokens"));
  if (!has_max) {
    VTRY(has_reply, has_column(conn, "chats", "reply_length"));
    // Any failure of the transaction (its BEGIN and COMMIT included) is a
    // failure to add the column.
    auto r = in_transaction(conn, [&]() -> std::expected<void, std::string> {
      if (auto a = conn.exec("ALTER TABLE chats ADD COLUMN max_tokens INTEGER NOT NULL DEFAULT 0"); !a) return a;
      // Existing rows have just received 0, so 'short' becomes 400, 'long' becomes 1600 and other
      // values stay at 0. The result is ignored, so a failed update does not by itself report the
      // new column as failed.
      if (has_reply) {
        (void)conn.exec(
            "UPDATE chats SET max_tokens = CASE reply_length WHEN 'short' THEN 400 WHEN 'long' THEN 1600 ELSE 0 END "
            "WHERE max_tokens = 0 AND reply_length <> ''");
      }
      return {};
    });
    if (!r) return std::unexpected(fmt::format(kChatSchemaFailed, r.error()));
  }

  (void)conn.exec("UPDATE chats SET reply_length = 'medium' WHERE reply_length = '' OR reply_length IS NULL");

  VTRY(has_nsfw, has_column(conn, "characters", "nsfw"));
  if (!has_nsfw) {
    // The tags are stored as one text, so '["NSFW"]' is lower-cased, matches '%nsfw%' and sets the
    // flag to 1. This happens along with the column's creation; later starts leave the flags
    // alone, whatever they have been set to since.
    auto r = in_transaction(conn, [&]() -> std::expected<void, std::string> {
      if (auto a = conn.exec("ALTER TABLE characters ADD COLUMN nsfw INTEGER NOT NULL DEFAULT 0"); !a) return a;
      (void)conn.exec("UPDATE characters SET nsfw = 1 WHERE LOWER(tags) LIKE '%nsfw%' OR LOWER(tags) LIKE '%nsfl%'");
      return {};
    });
    if (!r) return std::unexpected(fmt::format(kSchemaFailed, r.error()));
  }

  VTRY(has_greetings, has_column(conn, "characters", "greeting_count"));
  // The triggers are requested at each start, even when the column exists, and come after it
  // because their bodies write to it. Unlike the two back-fills above, a failed one here is
  // returned as an error.
  auto r = in_transaction(conn, [&]() -> std::expected<void, std::string> {
    if (!has_greetings) {
      VTRY_VOID(conn.exec("ALTER TABLE characters ADD COLUMN greeting_count INTEGER NOT NULL DEFAULT 1"));
      // The triggers act on later writes, so rows that are already there need their count computed
      // once here.
      VTRY_VOID(conn.exec(fmt::format("UPDATE characters SET greeting_count = {}", kGreetingCountOf)));
    }
    return conn.exec(greeting_triggers());
  });
  if (!r) return std::unexpected(fmt::format(kSchemaFailed, r.error()));
  return {};
}

std::string reply_length_from_tokens(std::uint32_t t) {
  // Zero is tested first, or it would fall into the short range. The limits are inclusive: 300 is
  // short, 301 and 600 are medium, 1100 is long and 1101 is unlimited.
  if (t == 0) return "medium";
  if (t <= 300) return "short";
  if (t <= 600) return "medium";
  if (t <= 1100) return "long";
  return "unlimited";
}

std::expected<models::ChatSettings, std::string> load_chat_settings(Connection& conn, std::string_view chat_id) {
  // Every failure below gives this one answer, a database error or a value of the wrong type as
  // much as a missing row, so callers cannot tell them apart.
  const auto not_found = [] { return std::unexpected(std::string(kChatNotFound)); };
  auto stmt = conn.prepare(
      "SELECT model, max_tokens, user_name, user_age, user_description, author_note, reply_length "
      "FROM chats WHERE id = ?1");
  if (!stmt) return not_found();
  stmt->bind(1, chat_id);
  auto row = stmt->step();
  if (!row || !*row) return not_found();
  // SQLite lets a column hold a value of another type, and the readers would convert it silently,
  // so the types are checked before anything is read.
  if (!stmt->is_integer(1)) return not_found();
  for (int c : {0, 2, 3, 4, 5, 6})
    if (!stmt->is_text(c)) return not_found();
  const auto tokens = stmt->integer(1);
  // The upper limit is the largest 32-bit unsigned value. Without this test the cast below would
  // wrap: 4294967296 would become 0.
  if (tokens < 0 || tokens > 4294967295LL) return not_found();
  models::ChatSettings s;
  s.model = stmt->text(0);
  s.max_tokens = static_cast<std::uint32_t>(tokens);
  s.user_name = stmt->text(2);
  s.user_age = stmt->text(3);
  s.user_description = stmt->text(4);
  s.author_note = stmt->text(5);
  s.reply_length = stmt->text(6);
  // A stored word outside these four is replaced in the result by one derived from the token
  // limit, so 500 tokens read as "medium". The row itself is not changed.
  if (s.reply_length != "short" && s.reply_length != "medium" && s.reply_length != "long" &&
      s.reply_length != "unlimited")
    s.reply_length = reply_length_from_tokens(s.max_tokens);
  return s;
}

}  // namespace vennic::db
