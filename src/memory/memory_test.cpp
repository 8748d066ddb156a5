/*
 * Checks the chat memory code against hand-made chats and a temporary database. The hash, choice,
 * chunk and clamp tests need no database and use inputs sized to fall just inside or just outside
 * a limit. The row tests share a fixture that builds a new database for each test and removes it
 * afterwards, so no test depends on rows left by another.
 */
#include "memory/memory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "models/utf8.h"

namespace vennic::memory {
namespace {

using models::Message;

// Ids m0, m1 and so on differ while the text repeats, and the roles alternate, so chat_of(3) gives
// user, assistant, user. Two chats built with the same text therefore have equal prefixes.
std::vector<Message> chat_of(std::size_t n, std::string_view text = "hi") {
  std::vector<Message> out;
  for (std::size_t i = 0; i < n; ++i)
    out.push_back({"m" + std::to_string(i), i % 2 == 0 ? "user" : "assistant", std::string(text), "t"});
  return out;
}

TEST(MemoryHash, FramesFieldsAndIgnoresTimes) {
  // The empty input's SHA-256.
  EXPECT_EQ(source_hash({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  std::vector<Message> a = {{"id", "user", "hello", "2024-01-01T00:00:00+00:00"}};
  std::vector<Message> b = {{"id", "user", "hello", "2030-05-05T00:00:00+00:00"}};
  EXPECT_EQ(source_hash(a), source_hash(b));
  EXPECT_EQ(source_hash(a).size(), 64u);
  // Length framing: moving a byte between fields changes the hash.
  std::vector<Message> c = {{"i", "duser", "hello", ""}};
  // Both messages join to "iduserhello"; only the lengths 2, 4 and 1, 5 tell them apart. The times
  // differ too, but do not enter the hash.
  EXPECT_NE(source_hash(a), source_hash(c));
  b[0].content = "hellO";
  EXPECT_NE(source_hash(a), source_hash(b));
  // Pinned values: 8-byte little-endian byte lengths before each field.
  EXPECT_EQ(source_hash(a), "5eb91826dd745356235e7d1e1f4fe3885e379ff1c26c3c320acad10ec679d39f");
  // Lengths are in bytes: the first content is 8 characters but 17 bytes (six letters of two, a
  // space, an emoji of four). The empty content of m2 still adds its eight zero length bytes.
  EXPECT_EQ(source_hash(std::vector<Message>{{"m1", "user", "Привет 👋", "t"}, {"m2", "assistant", "", "t"}}),
            "91b0d064c28ffb90c753108dd1436bcc0092d46600967a1b582407a3750fb5d1");
}

TEST(MemoryChoice, UsableAndSelected) {
  const auto fits = chat_of(40);       // whole chat in the window
  const auto long_chat = chat_of(45);  // window leaves out 5
  // Hashes the chat's real prefix, so in the table below the counts decide unless the hash is
  // altered. covered must not exceed the chat's size, which is why the case with 46 builds its
  // memory by hand.
  auto memory_of = [](const std::vector<Message>& msgs, std::size_t covered) {
    return StoredMemory{"S", source_hash(std::span(msgs).first(covered)), covered};
  };
  struct Case {
    std::string name;
    const std::vector<Message>* chat;
    std::optional<StoredMemory> memory;
    bool selected;
  };
  auto stale = memory_of(long_chat, 7);
  stale.source_hash[0] = stale.source_hash[0] == 'a' ? 'b' : 'a';
  const std::vector<Case> cases = {
      {"covers the left-out messages", &long_chat, memory_of(long_chat, 7), true},
      {"covers exactly the left-out messages", &long_chat, memory_of(long_chat, 5), true},
      {"covers fewer than left out", &long_chat, memory_of(long_chat, 4), false},
      {"stale hash", &long_chat, stale, false},
      {"only one message after it", &long_chat, memory_of(long_chat, 44), false},
      {"two messages after it", &long_chat, memory_of(long_chat, 43), true},
      {"covers more than the chat", &long_chat, StoredMemory{"S", "", 46}, false},
      {"whole chat fits", &fits, memory_of(fits, 7), false},
      {"no memory", &long_chat, std::nullopt, false},
  };
  for (const auto& c : cases) EXPECT_EQ(select_for_history(*c.chat, c.memory).has_value(), c.selected) << c.name;

  // The hash matches an empty prefix, so it is the c < 1 test that refuses a memory covering
  // nothing.
  EXPECT_FALSE(usable_prefix(chat_of(8), StoredMemory{"S", source_hash({}), 0}));
  const auto eight = chat_of(8);
  EXPECT_FALSE(usable_prefix(eight, memory_of(eight, 7)));  // c + 1 messages
  EXPECT_TRUE(usable_prefix(eight, memory_of(eight, 6)));
}

TEST(MemoryChunks, LabelsPiecesAndBudget) {
  // Message b shrinks to nothing once its macro is replaced and must leave no label behind; c
  // loses its outer spaces and gains the user's name; d is labelled with its role.
  std::vector<Message> msgs = {
      {"a", "user", std::string(25'000, 'x'), ""},
      {"b", "assistant", " {{// only a note}} ", ""},
      {"c", "assistant", "  {{user}}, привет 👋  ", ""},
      {"d", "system", "rule", ""},
  };
  const auto chunks = build_chunks(msgs, "Ария", "Вова");
  // Three blocks of 11,920 / 11,920 / 1,160 characters: the first two do not
  // fit together in 12,000, so each starts a chunk; the small tail shares
  // its chunk with the next messages.
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[0], "[Вова]\n" + std::string(11'920, 'x') + "\n\n");
  EXPECT_EQ(chunks[1], "[Вова (continued)]\n" + std::string(11'920, 'x') + "\n\n");
  EXPECT_EQ(chunks[2],
            "[Вова (continued)]\n" + std::string(1'160, 'x') + "\n\n[Ария]\nВова, привет 👋\n\n[system]\nrule\n\n");

  // Pieces are cut by characters, never inside one.
  std::string letters;
  for (int i = 0; i < 12'000; ++i) letters += "ж";
  const auto pieces = build_chunks(std::vector<Message>{{"a", "user", letters, ""}}, "A", "U");
  // The first block has 11,926 characters and the second 98 (80 letters left over, 18 of label and
  // line breaks), together 12,024, just over the budget, hence two chunks.
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_TRUE(utf8::valid(pieces[0]) && utf8::valid(pieces[1]));
  EXPECT_EQ(utf8::count(pieces[1]), utf8::count("[U (continued)]\n\n\n") + 80);

  EXPECT_TRUE(build_chunks(std::vector<Message>{{"a", "user", "  ", ""}}, "A", "U").empty());
}

TEST(MemoryClamp, CutsAtLastSpacePastThreeThousandBytes) {
  EXPECT_EQ(clamp_summary("  short  "), "short");
  // 7,000 characters with spaces: cut before the last space in the first 6,000.
  std::string words;
  while (utf8::count(words) < 7'000) words += "слово ";
  const std::string clamped = clamp_summary(words);
  EXPECT_LE(utf8::count(clamped), 6'000u);
  EXPECT_TRUE(clamped.ends_with("слово"));
  EXPECT_TRUE(words.starts_with(clamped));
  // No white space: the first 6,000 characters.
  EXPECT_TRUE(clamp_summary(std::string(6'001, 'a')) == std::string(6'000, 'a'));
  // The only space at byte 3,000 or earlier does not move the cut.
  const std::string early = std::string(3'000, 'a') + " " + std::string(4'000, 'b');
  // The space sits at byte offset 3,000, which is not past the limit, so 3,000 a, the space and
  // 2,999 b remain. In the next case it sits one byte further on, and the cut moves back to it.
  EXPECT_EQ(utf8::count(clamp_summary(early)), 6'000u);
  const std::string late = std::string(3'001, 'a') + " " + std::string(4'000, 'b');
  EXPECT_TRUE(clamp_summary(late) == std::string(3'001, 'a'));
}

// The process id and test name in the folder name keep parallel runs apart. If db::init fails, the
// ASSERT in SetUp makes GoogleTest skip the test body. The tests hold their connections in local
// variables, which are gone before TearDown removes the folder.
class MemoryRows : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("vennic-mem-" + std::to_string(::getpid()) + "-" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / "vennic.sqlite3").string();
    ASSERT_TRUE(db::init(path_).has_value());
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  db::Connection conn() { return std::move(*db::open(path_)); }

  std::filesystem::path dir_;
  std::string path_;
};

TEST_F(MemoryRows, SaveLoadReplaceAndClear) {
  auto c = conn();
  EXPECT_FALSE(load(c, "chat").value().has_value());
  ASSERT_TRUE(save(c, "chat", "first", "h1", 3, "m1").has_value());
  ASSERT_TRUE(save(c, "chat", "second", "h2", 9, "m2").has_value());
  ASSERT_TRUE(save(c, "other", "x", "h", 1, "m").has_value());
  auto got = load(c, "chat").value();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->summary, "second");
  EXPECT_EQ(got->source_hash, "h2");
  EXPECT_EQ(got->covered_count, 9u);

  ASSERT_TRUE(clear(c, "chat").has_value());
  ASSERT_TRUE(clear(c, "missing").has_value());
  EXPECT_FALSE(load(c, "chat").value().has_value());
  EXPECT_TRUE(load(c, "other").value().has_value());
  ASSERT_TRUE(clear_all(c).has_value());
  EXPECT_FALSE(load(c, "other").value().has_value());
}

TEST_F(MemoryRows, NegativeCountAndBrokenTableAreLoadErrors) {
  auto c = conn();
  ASSERT_TRUE(c.exec("INSERT INTO chat_memory (chat_id, summary, source_hash, covered_count, updated_at) "
                     "VALUES ('chat', 's', 'h', -1, 't')")
                  .has_value());
  auto r = load(c, "chat");
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().starts_with("Не удалось загрузить память чата: ")) << r.error();
  ASSERT_TRUE(c.exec("DROP TABLE chat_memory").has_value());
  EXPECT_TRUE(load(c, "chat").error().starts_with("Не удалось загрузить память чата: "));
  EXPECT_TRUE(save(c, "chat", "s", "h", 1, "m").error().starts_with("Не удалось сохранить память чата: "));
}

TEST_F(MemoryRows, MessagesInRowidOrderSkippingUnreadableRows) {
  auto c = conn();
  // z is inserted before a, so sorting by id would reverse them. The third row's content is a
  // blob, which is_text refuses although its byte is a letter; the fourth belongs to another chat.
  // Two of four remain.
  ASSERT_TRUE(c.exec("INSERT INTO messages (id, chat_id, role, content, created_at) VALUES "
                     "('z', 'chat', 'user', 'one', 't1'), ('a', 'chat', 'assistant', 'two', 't2'), "
                     "('n', 'chat', 'user', x'41', 't3'), ('q', 'other', 'user', 'x', 't')")
                  .has_value());
  auto msgs = load_messages(c, "chat").value();
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[0].id, "z");
  EXPECT_EQ(msgs[1].content, "two");
}

}  // namespace
}  // namespace vennic::memory
