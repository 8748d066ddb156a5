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

// Where a JSON object's text can be read in runs: `key` names the member
// whose value is the object's largest array, and `at` holds the offset of
// that array's "[", then of each comma that ends a run of its elements of
// `run_bytes` or more, then of its "]" (at least two runs). Reading the text
// between "[" and "]" left out, then each run between two neighbouring
// offsets as an array of its own, and appending their elements to the
// emptied array in order, reads the same value as the whole text.
//
// Why: a web engine makes each text it reads into a string of its own
// (three copies of it, in fresh memory) before it parses it; runs of a
// quarter megabyte reuse the same memory, where one text of a list of
// thumbnails costs more in fresh memory than the parse itself.
struct ArrayRuns {
  std::string key;
  std::vector<std::size_t> at;
};

// Assumes a JSON text (the program's own): nothing is validated beyond the
// structure it walks. nullopt when the text is no object, the object has
// no array member of more than `run_bytes`, that array cannot be cut into
// two runs, or its key holds an escape.
[[nodiscard]] std::optional<ArrayRuns> array_runs(std::string_view text, std::size_t run_bytes);

// A large answer laid out as the texts the web process reads one by one,
// each followed by a NUL so it is read where it lies: with `runs`, first the
// answer without the array's runs (that array empty), then each run as an
// array of its own ("[" its items "]"); without, the whole answer as one
// text. The texts go in pieces of whole texts (so no piece boundary falls
// inside an item), the first of `first_bytes` or more, each next one twice
// the size of the one before up to `most_bytes`, the last one what is left.
//
// Why: the web process reads one piece while the next is written, so the
// first is small and the reading starts early.
struct AnswerPiece {
  // What the piece holds, in order: views into the answer's text and into
  // constant text (brackets and NULs).
  std::vector<std::string_view> parts;
  // The offset in the piece of the NUL that ends each of its texts; the
  // last one is the piece's last byte.
  std::vector<std::size_t> ends;
  std::size_t size = 0;
};

// `runs` must come from `array_runs(text, ...)`; the views live as long as
// `text` does.
[[nodiscard]] std::vector<AnswerPiece> answer_pieces(std::string_view text, const std::optional<ArrayRuns>& runs,
                                                     std::size_t first_bytes, std::size_t most_bytes);

}  // namespace vennic::json
