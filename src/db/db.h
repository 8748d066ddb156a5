// The database: one SQLite file, short-lived connections.
//
// Every operation opens its own `Connection` with `open` and drops it when
// done; a connection is used by one thread at a time and never shared or
// pooled. (The application also holds one idle connection for its whole
// life, see state::AppState, so that an operation's close is never the
// last one, which would fold the write-ahead log into the file each time.) A statement that meets another connection's
// lock waits up to the 5-second busy timeout before failing with SQLite's "database is locked".
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/handle.h"
#include "models/records.h"
#include "models/try.h"

struct sqlite3;
struct sqlite3_stmt;

namespace vennic::db {

class Statement;

// The handles' free functions, defined beside the SQLite calls so that this
// header needs no sqlite3.h.
void close_connection(sqlite3* db) noexcept;
void finalize_statement(sqlite3_stmt* stmt) noexcept;

// An open database connection (RAII).
class Connection {
 public:
  Connection() = default;
  explicit Connection(sqlite3* handle) : db_(handle) {}

  [[nodiscard]] sqlite3* handle() const { return db_.get(); }

  // Runs one or more statements without results; the error is SQLite's text.
  [[nodiscard]] std::expected<void, std::string> exec(std::string_view sql);

  // Prepares one statement; the error is SQLite's text.
  [[nodiscard]] std::expected<Statement, std::string> prepare(std::string_view sql);

  // Rows changed by the last statement.
  [[nodiscard]] std::int64_t changes() const;

  // SQLite's text for the last error of this connection.
  [[nodiscard]] std::string last_error() const;

 private:
  models::Owned<sqlite3, close_connection> db_;
};

// A prepared statement (RAII). Parameters are numbered from 1.
class Statement {
 public:
  Statement() = default;
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}

  Statement& bind(int index, std::string_view text);
  Statement& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
  Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
  Statement& bind(int index, bool value) { return bind(index, static_cast<std::int64_t>(value ? 1 : 0)); }
  Statement& bind_null(int index);
  Statement& bind(int index, const std::optional<std::string>& text);

  // Advances to the next row: true for a row, false when done; the error is
  // SQLite's text.
  [[nodiscard]] std::expected<bool, std::string> step();

  // Runs a statement that yields no row to its end.
  [[nodiscard]] std::expected<void, std::string> run();

  // Column readers for the current row (0-based).
  [[nodiscard]] bool is_null(int col) const;
  [[nodiscard]] bool is_text(int col) const;
  [[nodiscard]] bool is_integer(int col) const;
  [[nodiscard]] std::string text(int col) const;
  [[nodiscard]] std::optional<std::string> optional_text(int col) const;
  [[nodiscard]] std::int64_t integer(int col) const;

  void reset();

 private:
  sqlite3* db_ = nullptr;  // the connection's, not owned
  models::Owned<sqlite3_stmt, finalize_statement> stmt_;
};

// Opens a connection (read-write, created when missing, busy timeout 5 s,
// WAL and synchronous NORMAL asked for, their failures ignored). The error
// is "Не удалось открыть базу данных: {}".
[[nodiscard]] std::expected<Connection, std::string> open(const std::string& path);

// Copies what the write-ahead log holds into the database file without
// waiting for other connections (what a reader still needs stays in the
// log, which keeps it safe). The error is SQLite's text.
[[nodiscard]] std::expected<void, std::string> checkpoint(Connection& conn);

// SQLite's data version of the database as `conn` sees it: two reads on one
// connection differ when any other connection committed a change between
// them (the connection's own writes do not count). The error is SQLite's
// text.
[[nodiscard]] std::expected<std::int64_t, std::string> data_version(Connection& conn);

// Creates and migrates the schema; idempotent.
[[nodiscard]] std::expected<void, std::string> init(const std::string& path);

// Whether `table` has a column named exactly `column`. Only fixed table
// names are passed (the name is not a bound parameter in PRAGMA table_info).
[[nodiscard]] std::expected<bool, std::string> has_column(Connection& conn, std::string_view table,
                                                          std::string_view column);

// A chat's own settings; every failure is "Чат не найден".
[[nodiscard]] std::expected<models::ChatSettings, std::string> load_chat_settings(Connection& conn,
                                                                                  std::string_view chat_id);

// Reply length from the legacy token limit.
[[nodiscard]] std::string reply_length_from_tokens(std::uint32_t max_tokens);

// Runs `body` inside BEGIN IMMEDIATE ... COMMIT, rolling back on error.
template <class F>
auto in_transaction(Connection& conn, F&& body) -> decltype(body()) {
  VTRY_VOID(conn.exec("BEGIN IMMEDIATE"));
  auto result = body();
  if (!result) {
    (void)conn.exec("ROLLBACK");
    return result;
  }
  if (auto r = conn.exec("COMMIT"); !r) {
    (void)conn.exec("ROLLBACK");
    return std::unexpected(r.error());
  }
  return result;
}

}  // namespace vennic::db
