/*
 * Runs the database code against real SQLite files in temporary directories: building the schema,
 * upgrading older tables, reading a chat's settings, waiting on locks and reporting errors. The
 * back-fill cases write an old table layout first, let init bring it up to date and read the
 * result through a fresh connection. That order matters, because on an empty file init builds the
 * current tables itself. Results pass through a helper that turns a query's first column into
 * strings, so a whole result compares in one assertion.
 */
#include "db/db.h"
#include "db/timeout.h"

#include <thread>

#include <gtest/gtest.h>

#include "card/card.h"
#include "invoke.h"
#include "models/json.h"

namespace vennic::db {
namespace {

// Reads only the first column, one entry per row in the order the query yields them. A null
// becomes the word NULL, which keeps it apart from an empty text.
std::vector<std::string> column(Connection& c, const std::string& sql) {
  std::vector<std::string> out;
  auto st = c.prepare(sql);
  EXPECT_TRUE(st) << sql;
  while (*st->step()) out.push_back(st->is_null(0) ? "NULL" : st->text(0));
  return out;
}

// The indexes SQLite makes for PRIMARY KEY and UNIQUE have a null sql, and joining a null would
// turn the whole entry null, hence IFNULL. Sorting by name makes two dumps comparable as plain
// text.
std::string schema_dump(Connection& c) {
  std::string out;
  for (const auto& s :
       column(c, "SELECT type || ':' || name || ':' || IFNULL(sql,'') FROM sqlite_master ORDER BY name"))
    out += s + "\n";
  return out;
}

TEST(Database, FreshFileGetsSixTablesAndThreeIndexesAndInitIsIdempotent) {
  testing::TempDir dir;
  const std::string path = dir.path() + "/vennic.sqlite3";
  ASSERT_TRUE(init(path));
  auto c = open(path);
  ASSERT_TRUE(c);
  EXPECT_EQ(column(*c, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"),
            (std::vector<std::string>{"characters", "chat_memory", "chats", "messages", "settings", "translations"}));
  // The name pattern leaves out SQLite's automatic indexes, whose names start with
  // sqlite_autoindex.
  EXPECT_EQ(column(*c, "SELECT name FROM sqlite_master WHERE type='index' AND name LIKE 'idx_%' ORDER BY name"),
            (std::vector<std::string>{"idx_chats_character", "idx_messages_chat", "idx_translations_character"}));
  // Opening ignores a refused switch to WAL, so the mode is read back here instead of being taken
  // for granted.
  EXPECT_EQ(column(*c, "PRAGMA journal_mode"), std::vector<std::string>{"wal"});
  const auto before = schema_dump(*c);
  ASSERT_TRUE(init(path));
  EXPECT_EQ(schema_dump(*c), before);
}

TEST(Database, OldChatsAndCharactersAreMigratedWithTheirBackfills) {
  testing::TempDir dir;
  const std::string path = dir.path() + "/vennic.sqlite3";
  {
    auto c = open(path);
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->exec(R"(
      CREATE TABLE chats (id TEXT PRIMARY KEY, character_id TEXT NOT NULL, title TEXT NOT NULL,
        greeting_index INTEGER NOT NULL DEFAULT 0, reply_length TEXT NOT NULL DEFAULT '',
        created_at TEXT NOT NULL, updated_at TEXT NOT NULL);
      INSERT INTO chats VALUES ('s','c','t',0,'short','a','a'), ('l','c','t',0,'long','a','a'),
        ('m','c','t',0,'medium','a','a'), ('e','c','t',0,'','a','a');
      CREATE TABLE characters (id TEXT PRIMARY KEY, name TEXT NOT NULL, png_path TEXT NOT NULL, avatar_path TEXT,
        spec_version TEXT NOT NULL, raw_json TEXT NOT NULL, tags TEXT NOT NULL DEFAULT '[]',
        hash TEXT NOT NULL UNIQUE, created_at TEXT NOT NULL);
      INSERT INTO characters VALUES ('a','A','p',NULL,'V2','{}','["NSFW"]','h1','t'),
        ('b','B','p',NULL,'V2','{}','["cute","NsFl-ish"]','h2','t'), ('c','C','p',NULL,'V2','{}','["sfw"]','h3','t');
    )"));
  }
  ASSERT_TRUE(init(path));
  auto c = open(path);
  // The token limit is derived from the old reply length: short gives 400, long gives 1600, medium
  // stays 0. An empty length becomes medium, also with 0.
  EXPECT_EQ(column(*c,
                   "SELECT id || ':' || max_tokens || ':' || reply_length || ':' || pinned || ':' || model "
                   "FROM chats ORDER BY id"),
            (std::vector<std::string>{"e:0:medium:0:", "l:1600:long:0:", "m:0:medium:0:", "s:400:short:0:"}));
  // Tags match without regard to case and inside a longer tag: "NSFW" marks a, "NsFl-ish" marks b,
  // while plain "sfw" leaves c unmarked.
  EXPECT_EQ(column(*c, "SELECT id || ':' || nsfw FROM characters ORDER BY id"),
            (std::vector<std::string>{"a:1", "b:1", "c:0"}));
  // A second start must not run the one-time back-fills again.
  ASSERT_TRUE(c->exec("UPDATE chats SET max_tokens = 0 WHERE id = 's'; UPDATE characters SET nsfw = 0"));
  // The reply length and tags that feed the back-fills are still in place, so a repeated fill
  // would show at once: s would return to 400 and the characters' sum to 2.
  ASSERT_TRUE(init(path));
  EXPECT_EQ(column(*c, "SELECT max_tokens FROM chats WHERE id = 's'"), std::vector<std::string>{"0"});
  EXPECT_EQ(column(*c, "SELECT SUM(nsfw) FROM characters"), std::vector<std::string>{"0"});
}

// The stored greeting count must be the card view's count for every shape
// of card JSON, after an insert, after an update of raw_json, and when an
// older table gets the column.
TEST(Database, GreetingCountFollowsTheCardJson) {
  const char* cards[] = {
      R"({"data":{"alternate_greetings":["a","b",3,null,"c"]}})",
      R"({"alternate_greetings":["a","b"]})",
      R"({"data":null,"alternate_greetings":["a","b"]})",
      R"({"data":"text","alternate_greetings":["a"]})",
      R"({"data":{"alternate_greetings":"a, b"}})",
      R"({"data":{}})",
      R"(["a","b"])",
      R"("just text")",
      R"({"data":{"alternate_greetings":[]},"alternate_greetings":["x"]})",
      R"({"spec":"chara_card_v3","data":{"alternate_greetings":["","  ",["nested"],{"o":1}]}})",
      "not json {",
      "",
  };
  // The card view is the reference: its number of alternates plus one. Text the strict parser
  // rejects counts as 1.
  const auto expected = [](const char* raw) -> std::string {
    auto card = json::parse_strict(raw);
    if (!card) return "1";
    return std::to_string(card::view_from_raw(*card).alternate_greetings.size() + 1);
  };
  testing::TempDir dir;
  const std::string path = dir.path() + "/vennic.sqlite3";
  {
    auto c = open(path);
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->exec(R"(CREATE TABLE characters (id TEXT PRIMARY KEY, name TEXT NOT NULL, png_path TEXT NOT NULL,
        avatar_path TEXT, spec_version TEXT NOT NULL, raw_json TEXT NOT NULL, tags TEXT NOT NULL DEFAULT '[]',
        hash TEXT NOT NULL UNIQUE, created_at TEXT NOT NULL))"));
    for (std::size_t i = 0; i < std::size(cards); ++i) {
      // One parameter serves as both id and hash, which also satisfies the UNIQUE hash column.
      auto ins = c->prepare("INSERT INTO characters VALUES (?1, 'n', 'p', NULL, 'V2', ?2, '[]', ?1, 't')");
      ASSERT_TRUE(ins);
      ins->bind(1, std::to_string(i)).bind(2, std::string_view(cards[i]));
      ASSERT_TRUE(ins->run());
    }
  }
  ASSERT_TRUE(init(path));  // the migration fills the column
  auto c = open(path);
  ASSERT_TRUE(c);
  for (std::size_t i = 0; i < std::size(cards); ++i)
    EXPECT_EQ(column(*c, "SELECT greeting_count FROM characters WHERE id = '" + std::to_string(i) + "'"),
              std::vector<std::string>{expected(cards[i])})
        << "migrated: " << cards[i];
  // Every later write of raw_json, an insert or an update, keeps it in step.
  ASSERT_TRUE(c->exec("DELETE FROM characters"));
  for (std::size_t i = 0; i < std::size(cards); ++i) {
    const std::string id = std::to_string(i);
    // The column list leaves out greeting_count, so the right value can only come from the
    // database's own schema, not from the writer.
    auto ins = c->prepare(
        "INSERT INTO characters (id, name, png_path, spec_version, raw_json, hash, created_at) "
        "VALUES (?1, 'n', 'p', 'V2', ?2, ?1, 't')");
    ins->bind(1, id).bind(2, std::string_view(cards[i]));
    ASSERT_TRUE(ins->run());
    EXPECT_EQ(column(*c, "SELECT greeting_count FROM characters WHERE id = '" + id + "'"),
              std::vector<std::string>{expected(cards[i])})
        << "inserted: " << cards[i];
    // Each card is replaced by its successor and the last wraps round (index 11 takes card 0), so
    // every shape is tested both as the old and as the new value.
    const char* next = cards[(i + 1) % std::size(cards)];
    auto up = c->prepare("UPDATE characters SET raw_json = ?1 WHERE id = ?2");
    up->bind(1, std::string_view(next)).bind(2, id);
    ASSERT_TRUE(up->run());
    EXPECT_EQ(column(*c, "SELECT greeting_count FROM characters WHERE id = '" + id + "'"),
              std::vector<std::string>{expected(next)})
        << "updated to: " << next;
  }
}

TEST(Database, ChatsWithoutAnyAddedColumnEndMediumAndZero) {
  testing::TempDir dir;
  const std::string path = dir.path() + "/vennic.sqlite3";
  {
    auto c = open(path);
    ASSERT_TRUE(
        c->exec("CREATE TABLE chats (id TEXT PRIMARY KEY, character_id TEXT NOT NULL, title TEXT NOT NULL, "
                "greeting_index INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL, updated_at TEXT NOT NULL);"
                "INSERT INTO chats VALUES ('x','c','t',0,'a','a');"));
  }
  ASSERT_TRUE(init(path));
  auto c = open(path);
  // A null in any of the four columns would make the joined text null, so this also proves that
  // the added columns have real defaults. The gap between the two colons is the empty author note.
  EXPECT_EQ(column(*c, "SELECT reply_length || ':' || max_tokens || ':' || author_note || ':' || pinned FROM chats"),
            std::vector<std::string>{"medium:0::0"});
  auto cols = column(*c, "SELECT name FROM pragma_table_info('chats')");
  // Skips the six columns the old table already had. SQLite appends added columns at the end, so
  // the rest shows the order in which the migration adds them.
  EXPECT_EQ(std::vector<std::string>(cols.begin() + 6, cols.end()),
            (std::vector<std::string>{"model", "reply_length", "user_name", "user_age", "user_description",
                                      "author_note", "pinned", "max_tokens"}));
}

TEST(Database, ChatSettingsReplyLengthRule) {
  testing::TempDir dir;
  const std::string path = dir.path() + "/vennic.sqlite3";
  ASSERT_TRUE(init(path));
  auto c = open(path);
  // A known reply length wins over the tokens: short stays short at 5000. Any other text, even
  // "Long" with a capital, falls back to the tokens: 300 is short, 301 medium, 1100 long, 1101
  // unlimited. Zero is the exception and gives medium.
  struct Case {
    std::string reply_length;
    std::int64_t tokens;
    std::string expected;
  } cases[] = {{"Long", 700, "long"}, {"Long", 0, "medium"}, {"unlimited", 5, "unlimited"}, {"x", 300, "short"},
               {"x", 301, "medium"},  {"x", 1100, "long"},   {"x", 1101, "unlimited"},      {"short", 5000, "short"}};
  for (const auto& k : cases) {
    ASSERT_TRUE(c->exec("DELETE FROM chats"));
    auto st = c->prepare(
        "INSERT INTO chats (id, character_id, title, reply_length, max_tokens, user_name, created_at, "
        "updated_at) VALUES ('a','c','t',?1,?2,' Me ','x','x')");
    st->bind(1, k.reply_length).bind(2, k.tokens);
    ASSERT_TRUE(st->run());
    auto s = load_chat_settings(*c, "a");
    ASSERT_TRUE(s) << k.reply_length;
    EXPECT_EQ(s->reply_length, k.expected) << k.reply_length << " " << k.tokens;
    EXPECT_EQ(s->max_tokens, static_cast<std::uint32_t>(k.tokens));
    // The surrounding spaces survive: loading does not trim the name.
    EXPECT_EQ(s->user_name, " Me ");
  }
  EXPECT_EQ(load_chat_settings(*c, "missing").error(), "Чат не найден");
  // The last case's row is still there, so this failure comes from the negative limit, which an
  // unsigned field cannot hold, and not from a missing chat.
  ASSERT_TRUE(c->exec("UPDATE chats SET max_tokens = -1"));
  EXPECT_EQ(load_chat_settings(*c, "a").error(), "Чат не найден");
}

TEST(Database, SecondWriterWaitsForTheFirst) {
  testing::TempDir dir;
  const std::string path = dir.path() + "/vennic.sqlite3";
  ASSERT_TRUE(init(path));
  auto a = open(path);
  auto b = open(path);
  ASSERT_TRUE(a->exec("BEGIN IMMEDIATE; INSERT INTO settings VALUES ('k','1');"));
  // Until the join, only this thread touches the first connection, which keeps to one thread at a
  // time.
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    (void)a->exec("COMMIT");
  });
  // The lock is released after about 300 ms, well within the 5-second busy timeout, so the insert
  // waits and succeeds.
  EXPECT_TRUE(b->exec("INSERT INTO settings VALUES ('k2','2')"));
  releaser.join();
}

TEST(Database, ColumnThatCannotBeAddedGivesTheSchemaText) {
  // Another writer holds the file past the busy timeout while max_tokens is
  // missing: the upgrade fails with the schema text, not SQLite's text alone.
  testing::TempDir dir;
  const std::string path = dir.path() + "/vennic.sqlite3";
  ASSERT_TRUE(init(path));
  auto holder = open(path);
  // Dropping the column makes a current file look old again, which forces init to write.
  ASSERT_TRUE(holder->exec("ALTER TABLE chats DROP COLUMN max_tokens"));
  ASSERT_TRUE(holder->exec("BEGIN IMMEDIATE; INSERT INTO settings VALUES ('k','1');"));
  const auto timeout = busy_timeout();
  set_busy_timeout(std::chrono::milliseconds(20));
  auto r = init(path);
  // Restored before the assertions, since a failing ASSERT leaves the test at once and later tests
  // would then run with 20 ms.
  set_busy_timeout(timeout);
  (void)holder->exec("ROLLBACK");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Не удалось обновить схему чатов: database is locked");
}

TEST(Database, OpenFailureText) {
  // SQLite creates a missing file but not a missing directory. Only the prefix is compared, as the
  // rest is SQLite's own wording.
  auto c = open("/nonexistent-dir/x/vennic.sqlite3");
  ASSERT_FALSE(c);
  EXPECT_TRUE(c.error().starts_with("Не удалось открыть базу данных: ")) << c.error();
}

}  // namespace
}  // namespace vennic::db
