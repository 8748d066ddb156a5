// The instruction prompt of reply suggestions.
//
// Everything here is pure text building over values the caller has already
// read and macro-replaced; the texts are English and go to the model as they
// are. Lengths count Unicode scalar values.
//
// Thread-safety: pure functions.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vennic::suggest {

// The category that rewrites the player's draft instead of writing anew.
inline constexpr std::string_view kImproveCategory = "improve";

struct CategoryInstruction {
  std::string_view text;
  bool needs_nsfw = false;
};

// The style instruction of a category, compared exactly (case-sensitive);
// an unknown category, "normal" and "improve" get the everyday one.
[[nodiscard]] CategoryInstruction category_instruction(std::string_view category);

// The first `limit` scalar values, followed by "…" when the text was
// longer. Nothing is trimmed.
[[nodiscard]] std::string clip(std::string_view text, std::size_t limit);

// One chat message as it goes into the prompt (content macro-replaced).
struct PromptMessage {
  std::string role;
  std::string content;
};

// What the main prompt is built from. Texts marked "replaced" have had the
// chat's macros replaced already.
struct PromptInput {
  std::string character_name;
  std::string description;  // replaced
  std::string personality;  // replaced
  std::string scenario;     // replaced
  std::string player_name;
  std::string player_age;
  std::string player_description;       // replaced
  std::vector<PromptMessage> messages;  // oldest first, replaced
  // None when the chat's note is blank; else the note trimmed and replaced.
  std::optional<std::string> author_note;
  std::string task;  // style_task or improve_task
  std::string language_name;
};

// The task for new messages in a style.
[[nodiscard]] std::string style_task(std::string_view character_name, std::string_view instruction);

// The task for rewriting a draft (trimmed and clipped here).
[[nodiscard]] std::string improve_task(std::string_view draft, std::string_view character_name);

// The pieces of the main prompt, exposed for tests.
[[nodiscard]] std::string character_profile(const PromptInput& in);
[[nodiscard]] std::string player_profile(const PromptInput& in);
[[nodiscard]] std::string conversation(const PromptInput& in);
[[nodiscard]] std::string last_character_message(const PromptInput& in);
[[nodiscard]] std::string last_player_message(const PromptInput& in);
[[nodiscard]] std::string voice_reference(const PromptInput& in);
[[nodiscard]] std::string author_note_piece(const PromptInput& in);

// The system prompt of the first request.
[[nodiscard]] std::string main_prompt(const PromptInput& in);

// The system prompt of the strict retry: the main prompt, an empty line and
// the retry demand.
[[nodiscard]] std::string strict_prompt(std::string_view main);

inline constexpr std::string_view kFirstUserText = "Write the variants now.";
inline constexpr std::string_view kRetryUserText = "Rewrite the four variants now.";

}  // namespace vennic::suggest
