// Card and message macros: the placeholders for the two parties of a
// role-play ({{char}}, {{user}}, <bot>, {USER}...) and a few card macros
// resolved to fixed results.
//
// Three passes run one after another over the whole text, each scanning the
// previous pass's output left to right and replacing non-overlapping
// matches (a replacement is not rescanned by its own pass, later passes do
// scan it):
//   1. double braces "{{ inner }}": no "{" or "}" between the braces; the
//      inner text is taken without the Unicode white space next to the
//      braces. "//..." is a comment (removed); otherwise the name before the
//      first ":" (trimmed, ASCII lower case) decides: char/bot -> character,
//      user -> user, pick/random -> first comma-separated option of the
//      argument (trimmed), roll -> "1", anything else stays as written.
//   2. "<char>", "<bot>", "<user>" in any letter case.
//   3. "{char}", "{bot}", "{user}" in any letter case.
// There is no randomness: pick and random always give their first option.
//
// Thread-safety: pure, no state; callable from any thread.
#pragma once

#include <string>
#include <string_view>

namespace vennic::chat {

// The names are inserted unchanged; callers choose, trim or default them.
[[nodiscard]] std::string replace_macros(std::string_view text, std::string_view character_name,
                                         std::string_view user_name);

}  // namespace vennic::chat
