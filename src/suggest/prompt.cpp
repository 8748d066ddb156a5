/*
 * Builds the English prompt that asks a language model for four variants of the player's next
 * message. A category is first looked up as an instruction, which `style_task` turns into a task
 * text; `improve_task` makes one from a draft instead. `main_prompt` expects that text already in
 * `in.task` and sets it, with the profiles, conversation, last messages, voice samples and
 * author's note, into one numbered template. `strict_prompt` extends a finished prompt for a
 * retry. The functions only read their input and return new strings; the sole lasting state is the
 * template, joined once.
 */
#include "suggest/prompt.h"

#include <array>

#include <fmt/format.h>

#include "models/utf8.h"

namespace vennic::suggest {
namespace {

struct CategoryRow {
  std::string_view category;
  CategoryInstruction instruction;
};

// Used for every category that has no row in `kCategories`, so an unknown or empty name still gets
// an instruction.
constexpr std::string_view kEverydayInstruction =
    "Natural, everyday, send-ready player messages. React directly to the character's last line and add one "
    "concrete next step. Avoid theatrical prose, pathos, generic atmosphere and filler.";

// The flag is true in just the rows whose text allows adult content: dominant, dirty and kinky.
// Keep the array size equal to the number of rows: a spare row would have an empty name and match
// an empty category with an empty instruction, ahead of the everyday fallback.
constexpr std::array<CategoryRow, 7> kCategories = {{
    {"question",
     {"A genuine question from the player, or a short message ending with a question, that invites the character "
      "to answer in detail. Each variant should ask something different.",
      false}},
    {"blackmail",
     {"Manipulative, blackmail-flavoured messages. Use pressure, secrets or leverage. Keep it in the player's voice "
      "and inside the fiction; do not turn it into a generic threat.",
      false}},
    {"seductive",
     {"Playful, flirtatious and seductive messages. Tease, invite and leave room for tension, but keep the tone "
      "non-explicit.",
      false}},
    {"romantic",
     {"Tender, romantic and emotionally warm messages. Let affection show through small details, gestures and "
      "subtext rather than grand declarations.",
      false}},
    {"dominant",
     {"Dominant, commanding and confident messages. Take the initiative, set the tone and apply pressure without "
      "becoming a generic villain. Adult content is allowed.",
      true}},
    {"dirty",
     {"Passionate, direct and sexually explicit messages. Erotic details and desire are welcome. Adult content is "
      "allowed.",
      true}},
    {"kinky",
     {"Kinky, filthy and intense messages. Fetish themes, rough language and taboo-adjacent tension are welcome. "
      "Adult content is allowed.",
      true}},
}};

// Added after the cut, so a clipped text is one character longer than its limit.
constexpr std::string_view kEllipsis = "\u2026";
constexpr std::string_view kTripleQuote = "\"\"\"";

constexpr std::string_view kNoMessages = "No messages yet.\n";
constexpr std::string_view kNoCharacterMessage = "No character message yet.\n";
constexpr std::string_view kNoPlayerMessage = "No player message yet.\n";
constexpr std::string_view kNoPlayerVoice = "No player messages yet; use a natural first-person voice.\n";
constexpr std::string_view kLastCharacterHeading = "Last character message:";
constexpr std::string_view kLastPlayerHeading = "Player's last message:";
constexpr std::string_view kAuthorNoteHeading = "Author's note (follow it consistently):";

// Text limits of the prompt pieces.
constexpr std::size_t kDescriptionLimit = 1400;
constexpr std::size_t kPersonalityLimit = 900;
constexpr std::size_t kScenarioLimit = 900;
constexpr std::size_t kPlayerDescriptionLimit = 900;
// Applies to each message, not to the whole conversation; the number of messages is not limited
// here.
constexpr std::size_t kConversationLimit = 600;
constexpr std::size_t kLastCharacterLimit = 1200;
constexpr std::size_t kLastPlayerLimit = 900;
constexpr std::size_t kVoiceLimit = 500;
// With `kVoiceLimit` the samples hold at most 3 × 500 = 1500 characters, besides bullets, line
// ends and ellipses.
constexpr std::size_t kVoiceMessages = 3;
constexpr std::size_t kAuthorNoteLimit = 1200;
constexpr std::size_t kDraftLimit = 1200;

// The placeholders are filled by position: the character's name, then the instruction. Reordering
// the sentences means reordering the arguments in `style_task`.
constexpr std::string_view kStyleTask =
    "Write four different variants of the player's next message to {}.\n"
    "Style: {}.\n"
    "Each variant must directly respond to the last character message above. If the character asked a question, "
    "answer it; if they offered a choice, choose or discuss it; if they acted, react to it. If the scene is "
    "ambiguous, offer four different plausible directions instead of one 'correct' one.";

// Here the draft comes first and the character's name second, the opposite of `kStyleTask`, where
// the name leads.
constexpr std::string_view kImproveTask =
    "Rewrite the player's draft into four better variants.\n"
    "Draft: \"\"\"{}\"\"\"\n"
    "Keep the draft's intent, facts, names, tone and person. If the draft is third person, keep third person; do "
    "not convert it to first person. Improve wording, rhythm and specificity. Do not add new plot events, do not "
    "write {}'s reply, and do not change who does what.";

// {0} character name, {1} character profile, {2} player profile,
// {3} conversation, {4} last character message, {5} player's last message,
// {6} voice reference, {7} author's note, {8} task, {9} language name.
constexpr std::array<std::string_view, 31> kMainPromptLines = {
    "You help the player write their next message in a private roleplay chat. You are not {0}, not a narrator, "
    "and not the author of the scene. Your only job is to produce messages the player can send right now.",
    "",
    "Character profile:",
    "{1}",
    "Player profile:",
    "{2}",
    "",
    "Recent conversation (oldest to newest):",
    "{3}",
    "{4}{5}Player's recent messages (voice reference):",
    "{6}",
    "{7}Before writing, silently determine:",
    "1. What {0} just said or did.",
    "2. What question, choice or emotional beat is open right now.",
    "3. What the player likely wants next, based on their last message and persona.",
    "4. One concrete next step that responds to the last character message.",
    "",
    "Task:",
    "{8}",
    "",
    "Hard rules:",
    "- Write only the player's message. Never write {0}'s reply, thoughts, feelings, reactions or next action. "
    "Stop before {0} responds.",
    "- For new suggestions: first person, present tense, ready to send. Do not use 'Пользователь', 'User', "
    "'Player', 'Игрок' or the player's name as a third-person subject.",
    "- For improve: preserve the draft's person, intent, facts and voice; do not convert a third-person draft into "
    "first person.",
    "- Do not ignore or contradict the player's last message. Answer the character's last question when there is "
    "one.",
    "- Each variant must be ready to send, have no labels, surrounding quotes, meta or explanations, and be no "
    "longer than 3 sentences (for improve, stay close to the draft length).",
    "- Do not invent new characters, locations or major plot events. Do not decide the outcome of the player's "
    "action.",
    "- Make the four variants genuinely different: direct answer, physical action, emotional beat, question or "
    "provocation. Adapt the mix to the category.",
    "- Every variant must contain one concrete detail from the scene, not generic filler.",
    "",
    "Write every variant in {9}. Return exactly four variants wrapped like <1>...</1>, <2>...</2>, <3>...</3>, "
    "<4>...</4> and nothing else.",
};

// Appended after formatting, so this text is never read as a format string.
constexpr std::string_view kStrictRetryLine =
    "STRICT RETRY: The previous attempt was empty or wrote the player in third person. Rewrite all four variants. "
    "Every variant must be the player's own first-person message, ready to send. Never begin with 'Пользователь', "
    "'User', 'Player', 'Игрок' or the player's name as a third-person subject.";

// Newlines go between the lines only, so the prompt does not end with one. The array size must
// match the number of lines: spare elements would be empty and add blank lines at the end.
std::string main_prompt_template() {
  std::string out;
  for (std::size_t i = 0; i < kMainPromptLines.size(); ++i) {
    if (i > 0) out += '\n';
    out += kMainPromptLines[i];
  }
  return out;
}

// "heading\n\"\"\"\ntext\n\"\"\"\n": a quoted message block.
std::string quoted_block(std::string_view heading, std::string_view text) {
  std::string out(heading);
  out += '\n';
  out += kTripleQuote;
  out += '\n';
  out += text;
  out += '\n';
  out += kTripleQuote;
  out += '\n';
  return out;
}

// The last message with exactly this role, if any.
const PromptMessage* last_with_role(const std::vector<PromptMessage>& messages, std::string_view role) {
  // Searches from the newest message back. The pointer leads into `messages`, so it holds only
  // while that vector lives unchanged.
  for (auto it = messages.rbegin(); it != messages.rend(); ++it)
    if (it->role == role) return &*it;
  return nullptr;
}

}  // namespace

// Names are compared exactly, so "Romantic" does not match "romantic" and gets the everyday
// instruction.
CategoryInstruction category_instruction(std::string_view category) {
  for (const auto& row : kCategories)
    if (row.category == category) return row.instruction;
  return {kEverydayInstruction, false};
}

// Lengths are UTF-8 character counts, not bytes, so Cyrillic and Latin texts get the same room.
// With a limit of 3, "abc" stays whole and "abcd" becomes "abc…".
std::string clip(std::string_view text, std::size_t limit) {
  if (utf8::count(text) <= limit) return std::string(text);
  std::string out(utf8::take(text, limit));
  out += kEllipsis;
  return out;
}

std::string style_task(std::string_view character_name, std::string_view instruction) {
  return fmt::format(kStyleTask, character_name, instruction);
}

// The draft is trimmed before it is clipped, so blanks around it do not use up the 1200
// characters.
std::string improve_task(std::string_view draft, std::string_view character_name) {
  return fmt::format(kImproveTask, clip(utf8::trim(draft), kDraftLimit), character_name);
}

// The name line is always written; blank fields are left out with their labels, so the model sees
// no empty headings. The closing newline, with the template's own, leaves a blank line before the
// player profile.
std::string character_profile(const PromptInput& in) {
  std::string out = "Name: " + in.character_name + "\n";
  const auto add = [&out](std::string_view label, const std::string& text, std::size_t limit) {
    if (utf8::is_blank(text)) return;
    out += label;
    out += clip(text, limit);
    out += '\n';
  };
  add("Description: ", in.description, kDescriptionLimit);
  add("Personality: ", in.personality, kPersonalityLimit);
  add("Scenario: ", in.scenario, kScenarioLimit);
  return out;
}

// Age joins the name on one line, as in "Name: Ann, age: 30". Unlike the character profile this
// ends without a newline, because the template already has an empty line after it.
std::string player_profile(const PromptInput& in) {
  std::string out = "Name: " + in.player_name;
  if (!in.player_age.empty()) out += ", age: " + in.player_age;
  if (!in.player_description.empty()) out += "\nDescription: " + clip(in.player_description, kPlayerDescriptionLimit);
  return out;
}

std::string conversation(const PromptInput& in) {
  if (in.messages.empty()) return std::string(kNoMessages);
  std::string out;
  for (const auto& m : in.messages) {
    // Any role other than "user" is labelled as the character, while `last_character_message`
    // accepts "assistant" alone. A message with a third role therefore shows up here but is never
    // quoted as the last one.
    out += m.role == "user" ? fmt::format("PLAYER ({})", in.player_name)
                            : fmt::format("CHARACTER ({})", in.character_name);
    out += ": ";
    out += clip(m.content, kConversationLimit);
    out += '\n';
  }
  return out;
}

std::string last_character_message(const PromptInput& in) {
  const PromptMessage* m = last_with_role(in.messages, "assistant");
  if (m == nullptr || utf8::is_blank(m->content)) return std::string(kNoCharacterMessage);
  return quoted_block(kLastCharacterHeading, clip(m->content, kLastCharacterLimit));
}

// The player's counterpart, with the same rule for a blank newest message and a smaller limit, 900
// against 1200.
std::string last_player_message(const PromptInput& in) {
  const PromptMessage* m = last_with_role(in.messages, "user");
  if (m == nullptr || utf8::is_blank(m->content)) return std::string(kNoPlayerMessage);
  return quoted_block(kLastPlayerHeading, clip(m->content, kLastPlayerLimit));
}

std::string voice_reference(const PromptInput& in) {
  std::vector<const PromptMessage*> picked;  // newest first
  // Other roles are skipped without counting towards the three. For player messages u1 to u5 this
  // picks u5, u4, u3, and the second reverse walk prints u3, u4, u5, so the samples read oldest
  // first like the conversation.
  for (auto it = in.messages.rbegin(); it != in.messages.rend() && picked.size() < kVoiceMessages; ++it)
    if (it->role == "user") picked.push_back(&*it);
  if (picked.empty()) return std::string(kNoPlayerVoice);
  std::string out;
  for (auto it = picked.rbegin(); it != picked.rend(); ++it) {
    out += "- ";
    out += clip((*it)->content, kVoiceLimit);
    out += '\n';
  }
  return out;
}

// Without a note the piece is empty and "Before writing" simply opens its line. With one, the last
// newline is needed to keep that sentence off the note's final line. A note that is present but
// empty still writes the heading.
std::string author_note_piece(const PromptInput& in) {
  if (!in.author_note) return {};
  std::string out = "\n";
  out += kAuthorNoteHeading;
  out += '\n';
  out += clip(*in.author_note, kAuthorNoteLimit);
  out += '\n';
  return out;
}

std::string main_prompt(const PromptInput& in) {
  // Joined on the first call and reused; initialisation of a function's static is thread-safe, and
  // the string is const afterwards.
  static const std::string templ = main_prompt_template();
  // The joined template is not a compile-time constant, hence `fmt::runtime`: a placeholder
  // without an argument throws only when the prompt is built. The arguments must stay in the order
  // {0} to {9}. Braces inside names, messages or the task are harmless to the formatting, since
  // inserted values are not parsed again.
  return fmt::format(fmt::runtime(templ), in.character_name, character_profile(in), player_profile(in),
                     conversation(in), last_character_message(in), last_player_message(in), voice_reference(in),
                     author_note_piece(in), in.task, in.language_name);
}

// The first prompt is kept whole, and the retry line follows after one blank line, as the last
// thing the model reads.
std::string strict_prompt(std::string_view main) {
  std::string out(main);
  out += "\n\n";
  out += kStrictRetryLine;
  return out;
}

}  // namespace vennic::suggest
