// UTF-8 text helpers shared by every length limit and trim of the program.
//
// Lengths and cut points count Unicode scalar values, never bytes, and a cut
// never falls inside a character. Invalid sequences (which strict JSON never
// lets in, but files and sockets can carry) count one byte per scalar, so the
// helpers stay total on any input.
//
// Thread-safety: pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vennic::utf8 {

// Whether the bytes are well-formed UTF-8 (no surrogates, no overlongs).
[[nodiscard]] bool valid(std::string_view s);

// The text with every invalid sequence replaced by U+FFFD: a character cut
// short ("\xE2\x82") is one replacement, each stray byte is one.
[[nodiscard]] std::string lossy(std::string_view s);

// Number of scalar values.
[[nodiscard]] std::size_t count(std::string_view s);

// The first `n` scalar values (the whole text when it is shorter).
[[nodiscard]] std::string_view take(std::string_view s, std::size_t n);

// Everything after the first `n` scalar values.
[[nodiscard]] std::string_view skip(std::string_view s, std::size_t n);

// The largest character boundary not after byte `index`.
[[nodiscard]] std::size_t floor_boundary(std::string_view s, std::size_t index);

// Whether `c` is a Unicode White_Space character.
[[nodiscard]] bool is_space(char32_t c);

// Leading and trailing Unicode white space removed.
[[nodiscard]] std::string_view trim(std::string_view s);
[[nodiscard]] std::string_view trim_start(std::string_view s);
[[nodiscard]] std::string_view trim_end(std::string_view s);

// Empty or only white space.
[[nodiscard]] bool is_blank(std::string_view s);

// Decodes the scalar at byte `pos` and advances `pos`; an invalid byte
// decodes as U+FFFD and advances by one.
char32_t next(std::string_view s, std::size_t& pos);

// Appends the UTF-8 form of `c`.
void append(std::string& out, char32_t c);

// ASCII-only lower case (used where a rule speaks of ASCII letter case).
[[nodiscard]] std::string ascii_lower(std::string_view s);

// Unicode lower case, scalar by scalar (the simple mappings of the Unicode
// character database, plus U+0130 to "i" + U+0307). Invalid bytes become
// U+FFFD.
[[nodiscard]] std::string lower(std::string_view s);

}  // namespace vennic::utf8
