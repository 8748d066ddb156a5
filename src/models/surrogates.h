// Mending JSON texts that JavaScript wrote from strings holding half of a
// surrogate pair.
//
// Thread-safety: pure; callable from any thread.
#pragma once

#include <string>
#include <string_view>

namespace vennic::json {

// The JSON text with every lone surrogate escape ("\ud83d" not followed by a
// low half, or a low half alone) replaced by "\ufffd". A JavaScript string
// may hold half a pair (a text cut in the middle of an emoji); its JSON form
// then carries such an escape, which the strict parser refuses. Everything
// else, valid pairs and other escapes included, is copied unchanged.
[[nodiscard]] std::string replace_lone_surrogate_escapes(std::string_view text);

}  // namespace vennic::json
