/*
 * Pins the prompt wording and the selection rules behind it through the functions that the header
 * declares. The prompt tests fill a Fixture, which starts with a bare named card, default settings
 * and no messages, then compare the assembled system prompt or message list with literal text. The
 * window, reply-length and lore tests mostly call their functions directly with tables of inputs.
 * The expected strings include headings and blank-line separators, so a change to wording or
 * section order in the prompt has to be made here too.
 */
#include "chat/prompt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "models/utf8.h"

namespace vennic::chat {
namespace {

using models::ChatSettings;
using models::Message;

// Roles alternate by index, starting with the user, and the texts run oldest first. With four
// texts, indexes 1 and 3 are the assistant's, which the role checks below rely on.
std::vector<Message> chat_of(const std::vector<std::string>& texts) {
  std::vector<Message> out;
  for (std::size_t i = 0; i < texts.size(); ++i)
    out.push_back({"m" + std::to_string(i), i % 2 == 0 ? "user" : "assistant", texts[i], "t"});
  return out;
}

// Each text has two characters, so even 100 messages hold 200, far below kHistoryBudget. Only the
// message cap can move the window for these chats.
std::vector<Message> short_chat(std::size_t n) { return chat_of(std::vector<std::string>(n, "hi")); }

card::CardView named(std::string name) {
  card::CardView v;
  v.name = std::move(name);
  return v;
}

// Owns the data that a PromptInput refers to. input() binds references and a span to these members
// and copies only the flag and the memory, so its result must not outlive the fixture. Because
// system() and build() make a new input on each call, a test can change a member and ask again.
struct Fixture {
  card::CardView card = named("Ария");
  UserProfile profile;
  ChatSettings chat;
  std::vector<Message> messages;
  bool continuation = false;
  std::optional<UsableMemory> memory;

  [[nodiscard]] PromptInput input() const {
    // The values are matched by position, so their order must follow the field order of
    // PromptInput.
    return PromptInput{card, profile, chat, messages, "Russian", continuation, memory};
  }
  [[nodiscard]] std::string system() const { return system_prompt(input()); }
  [[nodiscard]] std::vector<PromptMessage> build() const { return build_messages(input()); }
};

TEST(Prompt, FixedTextsHaveTheirExactSizes) {
  // size() counts bytes, and a Cyrillic letter takes two in UTF-8, so this is not the character
  // count that the prompt budgets use.
  EXPECT_EQ(kBuiltInStyle.size(), 1098u);
  EXPECT_EQ(std::count(kBuiltInStyle.begin(), kBuiltInStyle.end(), '\n'), 8);
  Fixture f;
  f.continuation = true;
  const std::string s = f.system();
  const std::string_view heading = "\n\n## Continuation\n";
  const auto at = s.find(heading);
  ASSERT_NE(at, std::string::npos);
  // Continuation is the last section of the system prompt, so everything after its heading is its
  // text.
  EXPECT_EQ(s.size() - at - heading.size(), 193u);
}

TEST(Prompt, BlankCardAndDefaultsGiveTheMinimalSystemPrompt) {
  Fixture f;
  const auto msgs = f.build();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].role, "system");
  // The whole text is compared, so a blank section must leave behind neither a heading nor an
  // extra separator.
  EXPECT_EQ(msgs[0].content,
            "You are Ария, a character in an immersive roleplay. Stay fully in character, never mention being an AI "
            "or a language model, and write vivid, natural replies.\n\nAlways reply in Russian.\nThe user's name is "
            "Пользователь.\n\n" +
                std::string(kBuiltInStyle) + "\n\n## Length\n" +
                "Aim for 100–160 words. Finish the last sentence and the current thought. Do not stop mid-sentence. "
                "If the scene needs more, end on a natural hook.");
}

TEST(Prompt, CharacterAndUserNames) {
  struct Case {
    std::string nickname, chat_user, global_user, age, chat_age, description, expect_char, expect_user_line;
  };
  // Each chat value wins over the global one once trimmed and not blank: a chat age of " 30 " over
  // a global "25" gives "Age: 30.", while a chat name of three spaces falls back to "  U ", shown
  // as "U". A blank nickname likewise falls back to the card's name.
  const std::vector<Case> cases = {
      {" ", "", "", "", "", "", "Ария", "The user's name is Пользователь."},
      {"Kit", "   ", "  U ", "", "", "", "Kit", "The user's name is U."},
      {"", "Вова", "U", "", "", "", "Ария", "The user's name is Вова."},
      {"", "", "U", "25", "", "", "Ария", "The user's name is U. Age: 25."},
      {"", "", "U", "25", " 30 ", "", "Ария", "The user's name is U. Age: 30."},
      {"", "", "U", "", "", "D", "Ария", "The user's name is U.\nUser description: D"},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.card.nickname = c.nickname;
    // Uses both macros, so the names put into card text must agree with those in the fixed
    // sentences.
    f.card.description = "{{char}} meets {{user}}";
    f.chat.user_name = c.chat_user;
    f.chat.user_age = c.chat_age;
    f.profile.user_name = c.global_user;
    f.profile.user_age = c.age;
    f.profile.user_description = c.description;
    const std::string s = f.system();
    EXPECT_NE(s.find("You are " + c.expect_char + ", a character"), std::string::npos) << c.nickname;
    // The section that must follow is part of the search, so an unexpected age or description
    // after the name would fail the check.
    EXPECT_NE(s.find("\n" + c.expect_user_line + "\n\n## Стиль"), std::string::npos) << s;
    // "The user's name is " has 19 characters, so this takes the name up to the first full stop:
    // "The user's name is U. Age: 25." gives "U". It works only while no name in the table
    // contains a full stop.
    const std::string user = c.expect_user_line.substr(19, c.expect_user_line.find('.') - 19);
    EXPECT_NE(s.find("## Description\n" + c.expect_char + " meets " + user), std::string::npos) << s;
  }
}

TEST(Prompt, PromptSettingsAndStyle) {
  Fixture f;
  f.profile.prompt_rules = "   ";
  // A style of nothing but whitespace counts as blank, so the built-in style is used.
  f.profile.prompt_style = "  \n ";
  EXPECT_NE(f.system().find("\n\n" + std::string(kBuiltInStyle) + "\n\n## Length"), std::string::npos);
  f.profile.prompt_rules = " R {{char}} ";
  f.profile.prompt_voice = "V";
  f.profile.prompt_style = " S ";
  const std::string s = f.system();
  // Prompt settings go in as written: no macro replacement.
  EXPECT_NE(s.find("Пользователь.\n\nR {{char}}\n\nV\n\nS\n\n## Length\n"), std::string::npos) << s;
  // The user's style replaces the built-in one instead of being added to it.
  EXPECT_EQ(s.find("## Стиль"), std::string::npos);
}

TEST(Prompt, AuthorNoteThenContinuation) {
  Fixture f;
  f.chat.author_note = " Keep it dark. ";
  f.continuation = true;
  const std::string s = f.system();
  const auto note =
      s.find("\n\n## Author's note\nKeep it dark.\nFollow the author's note consistently in every reply.");
  const auto cont = s.find("\n\n## Continuation\nContinue the scene");
  ASSERT_NE(note, std::string::npos);
  ASSERT_NE(cont, std::string::npos);
  // Both sections are known to be present at this point, so comparing their positions checks the
  // order alone.
  EXPECT_LT(note, cont);
  EXPECT_TRUE(s.ends_with("Advance the moment naturally."));
  f.continuation = false;
  EXPECT_EQ(f.system().find("## Continuation"), std::string::npos);
}

TEST(Prompt, ReplyLengthModes) {
  struct Case {
    std::string stored;
    std::uint32_t legacy;
    std::string mode;
    std::uint32_t tokens;
  };
  // An exact stored mode beats the token limit: "short" with 5000 stays short. "LONG" and " long"
  // are not exact, so the limit decides, and 0 gives medium. The upper bounds are inclusive: 300
  // is short and 301 medium, 600 is still medium, 1100 is long and 1101 unlimited.
  for (const auto& c : std::vector<Case>{{"long", 0, "long", 1100},
                                         {"short", 5000, "short", 300},
                                         {"unlimited", 0, "unlimited", 4096},
                                         {"", 700, "long", 1100},
                                         {"", 5000, "unlimited", 4096},
                                         {"LONG", 0, "medium", 600},
                                         {" long", 0, "medium", 600},
                                         {"", 1, "short", 300},
                                         {"", 300, "short", 300},
                                         {"", 301, "medium", 600},
                                         {"", 600, "medium", 600},
                                         {"", 1100, "long", 1100},
                                         {"", 1101, "unlimited", 4096}}) {
    EXPECT_EQ(reply_length_mode(c.stored, c.legacy), c.mode) << c.stored << " " << c.legacy;
    // The token count comes from the mode, not from the legacy number: 700 maps to long and so to
    // 1100.
    EXPECT_EQ(max_tokens_for_reply_length(c.stored, c.legacy), c.tokens) << c.stored << " " << c.legacy;
  }
}

TEST(Prompt, HistoryWindow) {
  struct Case {
    std::vector<Message> messages;
    std::size_t start;
  };
  const std::string big(20'000, 'x');
  const std::string huge(40'000, 'x');
  const std::string cyr(15'000, 'a');
  // The cap leaves the newest 40 messages, so 41 start at 1 and 100 at 60. Three messages of
  // 20,000 start at 1: the last two already exceed 30,000 but the budget may not drop them. Two of
  // 40,000 both stay for the same reason, while in the last row the large message is third from
  // the end and goes.
  const std::vector<Case> cases = {
      {short_chat(0), 0},
      {short_chat(40), 0},
      {short_chat(41), 1},
      {short_chat(100), 60},
      {chat_of({big, big, big}), 1},
      {chat_of({huge, huge}), 0},
      {chat_of({huge, "a", "b"}), 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(recent_start_with(c.messages, kHistoryBudget, kHistoryCap), c.start) << c.messages.size();

  // Characters, not bytes: 3 x 10,000 Cyrillic letters (60,000 bytes) fit.
  std::string letters;
  for (int i = 0; i < 10'000; ++i) letters += "ж";
  // The three messages add up to exactly 30,000 characters, so a total equal to the budget still
  // fits.
  EXPECT_EQ(recent_start_with(chat_of({letters, letters, letters}), kHistoryBudget, kHistoryCap), 0u);
}

TEST(Prompt, HistoryMessagesKeepBlanksAndDropEmptyOnes) {
  Fixture f;
  // The first text becomes empty once its macro is replaced, and the third is only spaces, so both
  // are left out. The spaces around "hi" survive. The two messages that remain are both the
  // assistant's and are not merged.
  f.messages = chat_of({"{{// note}}", " hi ", "   ", "Я — {{char}}"});
  const auto msgs = f.build();
  ASSERT_EQ(msgs.size(), 3u);
  EXPECT_EQ(msgs[1], (PromptMessage{"assistant", " hi "}));
  EXPECT_EQ(msgs[2], (PromptMessage{"assistant", "Я — Ария"}));
}

TEST(Prompt, PostHistoryInstructionsComeLast) {
  Fixture f;
  f.card.post_history_instructions = "  Stay as {{char}}. ";
  f.messages = chat_of({"hi"});
  const auto msgs = f.build();
  ASSERT_EQ(msgs.size(), 3u);
  // The instructions are trimmed, have their macros replaced and form a second system message
  // after the history.
  EXPECT_EQ(msgs[2], (PromptMessage{"system", "Stay as Ария."}));
}

TEST(Prompt, MemoryIsUsedOnlyWhenItLeavesTwoMessages) {
  struct Case {
    std::size_t chat_size;
    std::size_t covered;
    std::string summary;
    bool used;
  };
  // Ten covered messages out of twelve leave two, so the memory is used; out of eleven they leave
  // one, so it is not. Zero coverage, a blank summary and coverage beyond the chat's end also rule
  // it out.
  for (const auto& c : std::vector<Case>{{12, 10, "S", true},
                                         {11, 10, "S", false},
                                         {12, 0, "S", false},
                                         {12, 10, " \n ", false},
                                         {12, 13, "S", false}}) {
    Fixture f;
    f.messages = short_chat(c.chat_size);
    f.memory = UsableMemory{c.summary, c.covered};
    const auto msgs = f.build();
    if (c.used) {
      // The system prompt, the memory message and the two uncovered messages make four.
      ASSERT_EQ(msgs.size(), 4u);
      EXPECT_TRUE(msgs[1].content.starts_with("## Memory of earlier conversation\nS\n\nThis is"));
    } else {
      // When the memory is refused, no message may be lost: the whole chat goes out after the
      // system prompt.
      EXPECT_EQ(msgs.size(), c.chat_size + 1) << c.chat_size << "/" << c.covered;
    }
  }
}

// The defaults describe an enabled entry of ordinary order, so a row spells out only what it
// tests.
card::LoreEntry entry(std::vector<std::string> keys, std::string content, std::int64_t order = 100,
                      bool enabled = true) {
  card::LoreEntry e;
  e.keys = std::move(keys);
  e.content = std::move(content);
  e.insertion_order = order;
  e.enabled = enabled;
  return e;
}

TEST(Prompt, LoreSelection) {
  struct Case {
    std::string name;
    std::vector<card::LoreEntry> lore;
    std::vector<std::string> chat;
    std::string expected;
  };
  std::vector<std::string> nine(9, "nothing");
  nine[0] = "the dragon sleeps";  // the ninth newest
  const std::string a2500(2'500, 'a'), b2500(2'500, 'b'), c1000(1'000, 'c');
  // In the budget row, 2,500 characters are taken, a second 2,500 would pass 4,000 and is skipped,
  // and the last 1,000 still fit, so one oversized entry does not end the selection. In the order
  // row, 1 comes before the two entries of order 5, which keep their listed order.
  const std::vector<Case> cases = {
      {"one-letter key never fires", {entry({"a"}, "A")}, {"a a a"}, ""},
      {"trimmed key, any case", {entry({" Dragon "}, " D ")}, {"the DRAGON sleeps"}, "D"},
      {"Cyrillic key in Cyrillic text", {entry({"Замок"}, "Замок стоит")}, {"Мы идём в ЗАМОК"}, "Замок стоит"},
      {"only the newest eight are scanned", {entry({"dragon"}, "D")}, nine, ""},
      {"disabled", {entry({"dragon"}, "D", 100, false)}, {"dragon"}, ""},
      {"blank content", {entry({"dragon"}, "  ")}, {"dragon"}, ""},
      {"budget skips and goes on",
       {entry({"xx"}, a2500), entry({"xx"}, b2500), entry({"xx"}, c1000)},
       {"xx"},
       a2500 + "\n\n" + c1000},
      {"stable insertion order",
       {entry({"xx"}, "first", 5), entry({"xx"}, "second", 1), entry({"xx"}, "third", 5)},
       {"xx"},
       "second\n\nfirst\n\nthird"},
      {"emoji key", {entry({"🐉🔥"}, "fire")}, {"look 🐉🔥!"}, "fire"},
  };
  for (const auto& c : cases) EXPECT_EQ(select_lore(c.lore, chat_of(c.chat)), c.expected) << c.name;

  Fixture f;
  f.card.lore = {entry({"дракон"}, "Драконы спят.")};
  f.messages = chat_of({"Где дракон?"});
  EXPECT_NE(f.system().find("Пользователь.\n\n## Стиль"), std::string::npos);
  // World info belongs between the card sections and the reply language, not next to the user's
  // line.
  EXPECT_NE(f.system().find("replies.\n\n## World info\nДраконы спят.\n\nAlways reply in Russian."), std::string::npos);
}

}  // namespace
}  // namespace vennic::chat
