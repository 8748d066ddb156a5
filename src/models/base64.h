// Base64 (RFC 4648) in the four forms card files use: the standard and the
// URL- and filename-safe alphabet, each padded or unpadded.
//
// Decoding is strict per form: a padded form takes exactly the "=" padding
// the length requires, an unpadded form takes no "=" at all, any character
// outside the alphabet (white space included) is refused, and so is a last
// character whose unused low bits are not zero. Callers that tolerate
// white space remove it first.
//
// Thread-safety: pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vennic::base64 {

enum class Alphabet { kStandard, kUrlSafe };
enum class Padding { kRequired, kNone };

// The decoded bytes, or nothing when the text is not in the given form.
[[nodiscard]] std::optional<std::string> decode(std::string_view text, Alphabet alphabet, Padding padding);

// Standard alphabet with "=" padding, no line breaks.
[[nodiscard]] std::string encode(std::string_view bytes);

// Appends what `encode` answers to `text`, without a string of its own.
void append_encoded(std::string& text, std::string_view bytes);

}  // namespace vennic::base64
