// Golden requests: the messages array of chat::build_messages, as sent, for
// a table of chats. The expected arrays live in tests/golden/prompts/; run
// with VENNIC_UPDATE_GOLDEN=1 to rewrite them after a deliberate change,
// then read the diff.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "chat/prompt.h"
#include "memory/memory.h"

namespace vennic::chat {
namespace {

using models::ChatSettings;
using models::Message;

// Even positions are the assistant's and odd ones the user's, so history(4) ends with the user and
// history(45) with the assistant. The number in each text shows in a golden diff which messages
// were sent.
std::vector<Message> history(std::size_t n) {
  std::vector<Message> out;
  for (std::size_t i = 0; i < n; ++i)
    out.push_back(
        {"id" + std::to_string(i), i % 2 == 0 ? "assistant" : "user",
         i % 2 == 0 ? "*{{char}} кивает.* Реплика " + std::to_string(i) : "Вопрос {{user}} " + std::to_string(i), "t"});
  return out;
}

card::CardView base_card() {
  card::CardView v;
  v.name = "Ария";
  v.description = "{{char}} хранит маяк на краю света.";
  v.personality = "Спокойная, ироничная.";
  v.scenario = "{{user}} приплывает на лодке в шторм.";
  v.post_history_instructions = "Reply as {{char}} only.";
  card::LoreEntry lighthouse;
  lighthouse.keys = {"маяк", "lighthouse"};
  lighthouse.content = "Маяк построен в 1890 году.";
  lighthouse.insertion_order = 2;
  card::LoreEntry storm;
  storm.keys = {"шторм"};
  storm.content = "Штормы приходят с севера.";
  storm.insertion_order = 1;
  // The list order is the reverse of insertion_order (2, then 1), so a request holding both
  // entries shows which of the two orders was used.
  v.lore = {lighthouse, storm};
  return v;
}

// A case names only what differs from the defaults: the base card, four messages and no stored
// memory. The name is also the golden file's name, so two cases must not share one.
struct GoldenCase {
  std::string name;
  card::CardView card = base_card();
  UserProfile profile;
  ChatSettings chat;
  std::vector<Message> messages = history(4);
  std::optional<memory::StoredMemory> stored;
};

std::vector<GoldenCase> cases() {
  std::vector<GoldenCase> out;
  out.push_back({.name = "plain"});
  {
    GoldenCase c{.name = "lore_hits"};
    // The default history has neither lore word. This message brings both, one in capitals against
    // a lower-case key.
    c.messages.push_back({"u", "user", "Расскажи про МАЯК и про шторм 🌊", "t"});
    out.push_back(c);
  }
  {
    GoldenCase c{.name = "persona_and_prompt_texts"};
    // The profile and the chat both give a name and a description, so the golden file fixes how
    // the two are combined.
    c.profile = {"Глобальный", "30", "Моряк.", "Правила: без спешки.", "Голос: тёплый.", "Стиль: коротко."};
    c.chat.user_name = "Вова";
    c.chat.user_description = "Рыбак из деревни.";
    out.push_back(c);
  }
  {
    GoldenCase c{.name = "author_note"};
    c.chat.author_note = "  Keep the mood tense.  ";
    out.push_back(c);
  }
  for (std::string length : {"short", "medium", "long", "unlimited"}) {
    GoldenCase c{.name = "length_" + length};
    c.chat.reply_length = length;
    out.push_back(c);
  }
  {
    GoldenCase c{.name = "history_longer_than_window"};
    c.messages = history(45);
    out.push_back(c);
  }
  {
    GoldenCase c{.name = "memory_valid"};
    c.messages = history(45);
    c.stored =
        memory::StoredMemory{"Ария приютила Пользователя.", memory::source_hash(std::span(c.messages).first(11)), 11};
    out.push_back(c);
  }
  {
    GoldenCase c{.name = "memory_stale"};
    c.messages = history(45);
    c.stored =
        memory::StoredMemory{"Ария приютила Пользователя.", memory::source_hash(std::span(c.messages).first(11)), 11};
    // The edit comes after the hash was taken and at index 3, inside the 11 hashed messages, so
    // the stored hash no longer fits them. An edit at index 11 or later would leave it fitting.
    c.messages[3].content = "Edited after the summary was written";
    out.push_back(c);
  }
  return out;
}

nlohmann::json render(const std::vector<PromptMessage>& msgs) {
  nlohmann::json a = nlohmann::json::array();
  // This JSON type sorts its keys, so the golden files have "content" before "role".
  for (const auto& m : msgs) a.push_back({{"role", m.role}, {"content", m.content}});
  return a;
}

TEST(PromptGolden, AssembledRequestsMatchTheirGoldenFiles) {
  const std::filesystem::path dir = std::filesystem::path(VENNIC_SOURCE_DIR) / "tests/golden/prompts";
  // Being set is enough: even an empty value or "0" turns on rewriting.
  const bool update = std::getenv("VENNIC_UPDATE_GOLDEN") != nullptr;
  if (update) std::filesystem::create_directories(dir);
  for (const auto& c : cases()) {
    std::optional<UsableMemory> usable;
    // Memory goes into the prompt only when select_for_history accepts it for these messages, so
    // the cases cover that choice along with the prompt's assembly.
    if (auto chosen = memory::select_for_history(c.messages, c.stored))
      usable = UsableMemory{chosen->summary, static_cast<std::size_t>(chosen->covered_count)};
    const PromptInput in{c.card, c.profile, c.chat, c.messages, "Russian", false, usable};
    const std::string got = render(build_messages(in)).dump(2) + "\n";
    const auto path = dir / (c.name + ".json");
    // Rewriting skips the comparison, so a run in this mode says nothing about whether the prompts
    // are right.
    if (update) {
      std::ofstream(path) << got;
      continue;
    }
    std::ifstream f(path);
    // A missing file ends the test at once, whereas a differing one is reported and the remaining
    // cases still run.
    ASSERT_TRUE(f.good()) << "missing " << path;
    std::stringstream want;
    want << f.rdbuf();
    EXPECT_EQ(got, want.str()) << c.name;
  }
}

}  // namespace
}  // namespace vennic::chat
