// Keeping the API key out of every text that leaves the back end.
//
// Services that echo the request's Authorization header in their error
// body would put the key into the error texts shown to the user. Every key
// this process sends goes through `authorization`, which remembers it; the
// places where texts leave the back end (command answers' errors, the
// reply stream's "error" events) pass them through `mask_key`.
//
// Masked form: "…" followed by the last four characters (Unicode scalar
// values) of the secret; "…" alone for a secret of four characters or
// fewer. A masked text masked again stays the same.
//
// Thread-safety: all functions may be called from any thread; the memory
// of keys sent is guarded by a mutex.
#pragma once

#include <string>
#include <string_view>

#include "net/http.h"

namespace vennic::nanogpt {

// Keys shorter than this are not replaced where they stand alone (a short
// test key such as "k" would hit ordinary words); after "Bearer " any key is.
inline constexpr std::size_t kMinMaskedKeyBytes = 8;

// The bearer authorisation header of the key, surrounding whitespace
// removed. The trimmed key is remembered for mask_key (the last few
// distinct keys).
[[nodiscard]] net::Header authorization(std::string_view key);

// "…" and the last four characters of the secret.
[[nodiscard]] std::string masked(std::string_view secret);

// The text with every remembered key of at least kMinMaskedKeyBytes bytes,
// and every token following "Bearer " (any letter case, one or more spaces;
// the token runs up to white space or one of "'`\,;()<>[]{}), replaced by
// its masked form.
[[nodiscard]] std::string mask_key(std::string_view text);

}  // namespace vennic::nanogpt
