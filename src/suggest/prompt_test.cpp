/*
 * Pins the wording of the suggestion prompt by comparing built text with full literals, so a
 * changed space or a moved section fails a test. Two tests build the whole main prompt from one
 * shared scene, once filled and once nearly bare, and take the closing rules from a golden
 * constant that the end-to-end test uses too. The rest check the retry text, the category choice,
 * clipping and the single pieces at their limits, all on values in memory.
 */
#include "suggest/prompt.h"

#include <gtest/gtest.h>

#include "suggest_golden.h"

namespace vennic::suggest {
namespace {

using golden::kHardRules;

// The task stays empty here because main_prompt takes it ready-made; a test that compares the
// whole prompt sets it first. The scene is returned by value, so a test may clear or overwrite
// fields without touching the others.
PromptInput scene() {
  PromptInput in;
  in.character_name = "Mira";
  in.description = "A thief.";
  in.personality = " \n ";  // blank: left out
  in.scenario = "Night market.";
  in.player_name = "Ann";
  in.player_age = "25";
  in.player_description = "Tall.";
  // The player has just one message, so "Maybe." is both the last player message and the whole
  // voice reference.
  in.messages = {{"assistant", "Hello, stranger. Lost?"}, {"user", "Maybe."}, {"assistant", "Follow me."}};
  in.author_note = "Keep it tense.";
  in.language_name = "Russian";
  return in;
}

TEST(SuggestPrompt, MainPromptForAStyleCategory) {
  PromptInput in = scene();
  in.task = style_task(in.character_name, category_instruction("question").text);
  // Each newline counts. The two empty lines before the author's note come from the separator
  // after the voice list and from the newline that opens the note piece; without a note just one
  // is left, as in the next test. The blank personality leaves no line between Description and
  // Scenario.
  const std::string expected =
      std::string(
          R"(You help the player write their next message in a private roleplay chat. You are not Mira, not a narrator, and not the author of the scene. Your only job is to produce messages the player can send right now.

Character profile:
Name: Mira
Description: A thief.
Scenario: Night market.

Player profile:
Name: Ann, age: 25
Description: Tall.

Recent conversation (oldest to newest):
CHARACTER (Mira): Hello, stranger. Lost?
PLAYER (Ann): Maybe.
CHARACTER (Mira): Follow me.

Last character message:
"""
Follow me.
"""
Player's last message:
"""
Maybe.
"""
Player's recent messages (voice reference):
- Maybe.


Author's note (follow it consistently):
Keep it tense.
Before writing, silently determine:
1. What Mira just said or did.
2. What question, choice or emotional beat is open right now.
3. What the player likely wants next, based on their last message and persona.
4. One concrete next step that responds to the last character message.

Task:
Write four different variants of the player's next message to Mira.
Style: A genuine question from the player, or a short message ending with a question, that invites the character to answer in detail. Each variant should ask something different..
Each variant must directly respond to the last character message above. If the character asked a question, answer it; if they offered a choice, choose or discuss it; if they acted, react to it. If the scene is ambiguous, offer four different plausible directions instead of one 'correct' one.)") +
      kHardRules;
  EXPECT_EQ(main_prompt(in), expected);
}

TEST(SuggestPrompt, MainPromptForADraftWithoutMessages) {
  PromptInput in = scene();
  in.description.clear();
  in.scenario.clear();
  in.player_age.clear();
  in.player_description.clear();
  in.messages.clear();
  in.author_note.reset();
  in.task = improve_task("  Ann looks at the map.  ", in.character_name);
  // Missing parts go in different ways: the age takes its ", age: " along, an absent message turns
  // its whole quoted block into one sentence, and the voice list keeps its heading above a
  // replacement line. The draft loses its outer spaces inside the triple quotes.
  const std::string expected =
      std::string(
          R"(You help the player write their next message in a private roleplay chat. You are not Mira, not a narrator, and not the author of the scene. Your only job is to produce messages the player can send right now.

Character profile:
Name: Mira

Player profile:
Name: Ann

Recent conversation (oldest to newest):
No messages yet.

No character message yet.
No player message yet.
Player's recent messages (voice reference):
No player messages yet; use a natural first-person voice.

Before writing, silently determine:
1. What Mira just said or did.
2. What question, choice or emotional beat is open right now.
3. What the player likely wants next, based on their last message and persona.
4. One concrete next step that responds to the last character message.

Task:
Rewrite the player's draft into four better variants.
Draft: """Ann looks at the map."""
Keep the draft's intent, facts, names, tone and person. If the draft is third person, keep third person; do not convert it to first person. Improve wording, rhythm and specificity. Do not add new plot events, do not write Mira's reply, and do not change who does what.)") +
      kHardRules;
  EXPECT_EQ(main_prompt(in), expected);
}

TEST(SuggestPrompt, StrictPromptAppendsTheRetryDemand) {
  EXPECT_EQ(strict_prompt("MAIN"),
            "MAIN\n\nSTRICT RETRY: The previous attempt was empty or wrote the player in third person. Rewrite all "
            "four variants. Every variant must be the player's own first-person message, ready to send. Never "
            "begin with 'Пользователь', 'User', 'Player', 'Игрок' or the player's name as a third-person subject.");
}

// "Dirty" and " dirty" miss the entry by case or by one space, so they get the everyday text and
// lose the NSFW demand with it.
TEST(SuggestPrompt, CategoriesAreExactAndOnlyThreeNeedNsfw) {
  const struct {
    const char* category;
    const char* starts;
    bool nsfw;
  } cases[] = {
      {"question", "A genuine question from the player", false},
      {"blackmail", "Manipulative, blackmail-flavoured messages.", false},
      {"seductive", "Playful, flirtatious and seductive messages.", false},
      {"romantic", "Tender, romantic and emotionally warm messages.", false},
      {"dominant", "Dominant, commanding and confident messages.", true},
      {"dirty", "Passionate, direct and sexually explicit messages.", true},
      {"kinky", "Kinky, filthy and intense messages.", true},
      {"normal", "Natural, everyday, send-ready player messages.", false},
      {"improve", "Natural, everyday, send-ready player messages.", false},
      {"Dirty", "Natural, everyday, send-ready player messages.", false},
      {" dirty", "Natural, everyday, send-ready player messages.", false},
      {"", "Natural, everyday, send-ready player messages.", false},
  };
  for (const auto& c : cases) {
    const auto got = category_instruction(c.category);
    EXPECT_TRUE(got.text.starts_with(c.starts)) << c.category << ": " << got.text;
    EXPECT_EQ(got.needs_nsfw, c.nsfw) << c.category;
  }
  EXPECT_EQ(category_instruction("dirty").text,
            "Passionate, direct and sexually explicit messages. Erotic details and desire are welcome. Adult content "
            "is allowed.");
  EXPECT_EQ(category_instruction("x").text,
            "Natural, everyday, send-ready player messages. React directly to the character's last line and add one "
            "concrete next step. Avoid theatrical prose, pathos, generic atmosphere and filler.");
}

TEST(SuggestPrompt, ClipCountsScalarValues) {
  EXPECT_EQ(clip("Привет", 6), "Привет");
  // The ellipsis comes on top of the limit: five letters are kept and the result has six scalar
  // values. The word takes twelve bytes in UTF-8, so counting bytes would already cut it at the
  // limit of 6 above.
  EXPECT_EQ(clip("Привет", 5), "Приве\u2026");
  EXPECT_EQ(clip("👋👋👋", 2), "👋👋\u2026");
  EXPECT_EQ(clip("  ab  ", 3), "  a\u2026");  // nothing trimmed
  // An empty text is not longer than a limit of zero, so no ellipsis is added.
  EXPECT_EQ(clip("", 0), "");
}

// The texts of 1401, 901, 501 and 1201 equal letters are each one over their limit, the smallest
// input that must be cut, so a limit that is off by one fails here.
TEST(SuggestPrompt, PiecesClipAndPickTheRightMessages) {
  PromptInput in = scene();
  in.description = std::string(1401, 'd');
  in.personality = "Sly.";
  in.player_description = std::string(901, 'p');
  // Four player messages, so "u1" has to fall out of the three-message voice reference.
  in.messages = {{"user", "u1"}, {"system", "odd role"}, {"user", std::string(501, 'v')},
                 {"user", "u3"}, {"assistant", "  \n"},  {"user", "u4"}};

  EXPECT_EQ(character_profile(in), "Name: Mira\nDescription: " + std::string(1400, 'd') +
                                       "\u2026\nPersonality: Sly.\nScenario: Night market.\n");
  // Unlike the character profile, this piece ends without a newline, so the text around the two
  // must differ to give the same spacing.
  EXPECT_EQ(player_profile(in), "Name: Ann, age: 25\nDescription: " + std::string(900, 'p') + "\u2026");
  // Any role but "user" is the character's.
  EXPECT_NE(conversation(in).find("CHARACTER (Mira): odd role\n"), std::string::npos);
  // The last assistant message is blank: no earlier one is looked for.
  EXPECT_EQ(last_character_message(in), "No character message yet.\n");
  EXPECT_EQ(last_player_message(in), "Player's last message:\n\"\"\"\nu4\n\"\"\"\n");
  // The last three player messages, oldest first.
  EXPECT_EQ(voice_reference(in), "- " + std::string(500, 'v') + "\u2026\n- u3\n- u4\n");

  in.messages = {{"user", std::string(700, 'm')}};
  EXPECT_EQ(conversation(in), "PLAYER (Ann): " + std::string(600, 'm') + "\u2026\n");
  in.author_note = std::string(1201, 'n');
  EXPECT_EQ(author_note_piece(in), "\nAuthor's note (follow it consistently):\n" + std::string(1200, 'n') + "\u2026\n");
  // The position found must equal the length of the first sentence with its newline, so the draft
  // line follows it directly. The closing quotes come after the ellipsis.
  EXPECT_EQ(improve_task(std::string(1201, 'x'), "M").find("Draft: \"\"\"" + std::string(1200, 'x') + "\u2026\"\"\"\n"),
            std::string("Rewrite the player's draft into four better variants.\n").size());
}

}  // namespace
}  // namespace vennic::suggest
