// Writing JSON text straight from records, without a document tree.
//
// Large answers (a library of thumbnails as data URLs) are written once,
// into one string, so that no tree of the whole answer and no second copy
// of it exists. The text is byte for byte what `json::dump` writes for the
// same value: compact, strings escaped the same way (quote, backslash and
// control characters; other bytes as they stand), invalid UTF-8 replaced
// by U+FFFD.
//
// Thread-safety: pure functions.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vennic::json {

// Appends `s` as a JSON string literal (with its quotes).
void append_string(std::string& out, std::string_view s);

// The length `append_string` adds for a string that needs no escaping; a
// lower bound otherwise. Used to size a buffer before writing.
[[nodiscard]] inline std::size_t string_size_hint(std::string_view s) { return s.size() + 2; }

// Rewrites a JSON text to hold ASCII only, every character above U+007F
// (which stands only inside strings) as its \uXXXX escape (a pair above
// U+FFFF), where that makes the smaller text for a web engine to hold. The
// text reads as the same value. A text already ASCII, one with invalid UTF-8
// and one where the escapes would outweigh the wide form are left as they
// are (nothing copied).
//
// Why: a web engine keeps an ASCII text at one byte per character and
// widens a whole text to two bytes per character for a single character
// beyond it (one Cyrillic name in a list of thumbnails), and the strings
// parsed from it inherit the width; a text mostly in Cyrillic (a chat) is
// smaller wide than escaped.
void escape_non_ascii(std::string& text);

// Whether `s` holds no byte from 0x80 up.
[[nodiscard]] bool is_ascii(std::string_view s);

// Where a JSON array's text can be read in runs: the offset of its "[",
// then of each comma that ends a run of its elements of `run_bytes` or more,
// then of its "]" (at least two runs). Reading each run between two
// neighbouring offsets as an array of its own and appending their elements
// in order reads the same array.
//
// Why: a web engine makes each text it reads into a string of its own
// (three copies of it, in fresh memory) before it parses it; runs of a
// quarter megabyte reuse the same memory, where one text of a list of
// thumbnails costs more in fresh memory than the parse itself.
//
// Assumes a JSON text (the program's own): nothing is validated beyond the
// structure it walks. nullopt when the text does not begin with "[", does
// not end, or cannot be cut in two runs.
[[nodiscard]] std::optional<std::vector<std::size_t>> array_cuts(std::string_view text, std::size_t run_bytes);

// A large answer, `prefix` + `body` + `suffix` (the body an answer's own
// text, the prefix and suffix a wrapper around it naming it), laid out as
// the texts the web process reads one by one: with `cuts` (the body an
// array, `array_cuts` of it), first the answer with that array empty, then
// each run as an array of its own ("[" its items "]"); without, the whole
// answer as one text. The texts go in pieces of whole texts (so no piece
// boundary falls inside an item), the first of `first_bytes` or more, each
// next one twice the size of the one before up to `most_bytes`, the last
// one what is left.
//
// Why: the web process reads one piece while the next is written, so the
// first is small and the reading starts early; and no text of the whole
// answer needs to be made for it.
struct AnswerPiece {
  // Each text as the parts it is made of, in order: views into the answer
  // and into constant brackets.
  std::vector<std::vector<std::string_view>> texts;
  std::size_t size = 0;  // of all its texts
};

// The views live as long as the answer's parts do.
[[nodiscard]] std::vector<AnswerPiece> answer_pieces(std::string_view prefix, std::string_view body,
                                                     std::string_view suffix,
                                                     const std::optional<std::vector<std::size_t>>& cuts,
                                                     std::size_t first_bytes, std::size_t most_bytes);

}  // namespace vennic::json
