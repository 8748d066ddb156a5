// Keeping the API key out of every text that leaves the back end.
//
// Services that echo the request's Authorization header in their error
// body would put the key into the error texts shown to the user. Every key
// this process sends goes through `authorization`, which remembers it; the
// places where texts leave the back end (command answers' errors, the
// reply stream's "error" events) pass them through `mask_key`. A reply's
// own text (a service may echo the key into it) goes through
// `ReplyKeyMask`, piece by piece as it streams.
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

// Masks the remembered keys in a text that arrives in pieces, so that a key
// split between two pieces is masked as well: the end of what came in that
// could still grow into a remembered key is held back until the next piece
// tells. Only remembered keys are looked for: in a story, "bearer" is a
// word, and the key a reply could echo is one this process sent.
class ReplyKeyMask {
 public:
  // What may go out now that `piece` came in, masked (possibly empty).
  [[nodiscard]] std::string push(std::string_view piece);
  // At the end of the text: what was held back. A held start of a key
  // long enough to be looked for goes out masked, not in the clear.
  [[nodiscard]] std::string finish();

 private:
  std::string held_;
};

}  // namespace vennic::nanogpt
