// Reading JSON texts that hold half of a surrogate pair alone.
//
// JavaScript strings, and the services that cut texts by UTF-16 units, can
// hold half a pair (a text cut in the middle of an emoji); the JSON form
// then carries a lone escape such as "\ud83d", which the strict parser
// refuses. These helpers rewrite such escapes before parsing. They are for
// the readers of page calls and model-service answers only: the JSON we
// store ourselves stays strictly read.
//
// Thread-safety: the functions are pure; a SurrogateJoiner belongs to one
// thread at a time.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vennic::json {

// The JSON text with every lone surrogate escape ("\ud83d" not followed by a
// low half, or a low half alone) replaced by "\ufffd". Everything else,
// valid pairs and other escapes included, is copied unchanged.
[[nodiscard]] std::string replace_lone_surrogate_escapes(std::string_view text);

// A JSON text rewritten by mark_lone_surrogate_escapes.
struct MarkedText {
  std::string text;
  bool has_marks = false;  // whether its strings may hold marks
};

// The JSON text with every lone surrogate escape kept as a mark, for texts
// whose halves may be joined across texts (the pieces of one stream): the
// half H becomes the raw UTF-8 of the private-use code point
// U+F0000 + (H - 0xD800), high halves U+F0000..U+F03FF and low halves
// U+F0400..U+F07FF. A text that may already hold one of those code points
// (raw, or as an escaped pair beginning "\uDB80" or "\uDB81") gets
// replace_lone_surrogate_escapes instead and no marks, so a mark never
// stands for anything but a half. SurrogateJoiner resolves the marks.
[[nodiscard]] MarkedText mark_lone_surrogate_escapes(std::string_view text);

// Resolves the marks of mark_lone_surrogate_escapes in the decoded strings
// of consecutive texts: a high half at the very end of one string waits for
// the next; a waiting high half and a low half at the very start of the
// next string join into their character; any other half becomes U+FFFD.
class SurrogateJoiner {
 public:
  // The string with its marks resolved (a waiting half left out). A string
  // of a text without marks is taken as it stands (a half waiting before it
  // becomes U+FFFD).
  [[nodiscard]] std::string take(std::string_view decoded, bool has_marks = true);
  // U+FFFD for a half still waiting (which is then dropped), else nothing.
  [[nodiscard]] std::string finish();

 private:
  std::optional<char32_t> waiting_;
};

}  // namespace vennic::json
