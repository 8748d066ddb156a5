// A reply's text on its way from the service to the page and the database.
//
// Pieces go in as the stream gives them; text comes out in paced batches:
// at most one batch per interval, holding everything received since the
// last one, so a flood of tiny pieces costs the page one message per
// interval instead of one per piece. An interval of zero gives every piece
// out alone, as it came.
//
// Everything given out is masked against the remembered API keys (a key
// split between pieces too, see nanogpt::ReplyKeyMask), and the stored
// reply is exactly the concatenation of what was given out.
//
// The reply is capped at `max_chars` Unicode scalar values: the piece that
// passes it is cut there, the note kReplyCutNote follows on a paragraph of
// its own, and nothing more is taken.
//
// Time is a parameter: every call that paces is given "now".
//
// Thread-safety: one object per generation, used by one thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "nanogpt/key_mask.h"

namespace vennic::generation {

inline constexpr std::string_view kReplyCutNote = "Ответ обрезан: слишком длинный";

class ReplyText {
 public:
  using Clock = std::chrono::steady_clock;

  ReplyText(std::size_t max_chars, std::chrono::milliseconds interval) : max_chars_(max_chars), interval_(interval) {}

  // Takes one piece. False once the cap is reached (this piece or an
  // earlier one): the stream should end.
  bool add(std::string_view piece);

  // The batch due at `now`, or an empty text when nothing is due (nothing
  // waits, or the last batch went out less than an interval ago).
  [[nodiscard]] std::string take_due(Clock::time_point now);
  // When the text waiting now becomes due; max() when nothing waits.
  [[nodiscard]] Clock::time_point due_at() const;
  // At the end of the stream: everything still waiting or held back.
  [[nodiscard]] std::string take_rest();

  // Everything given out so far: the text to store.
  [[nodiscard]] const std::string& given() const { return given_; }
  [[nodiscard]] bool capped() const { return capped_; }

 private:
  std::string give(std::string text, Clock::time_point now);

  std::size_t max_chars_;
  std::chrono::milliseconds interval_;
  std::size_t chars_ = 0;
  bool capped_ = false;
  nanogpt::ReplyKeyMask mask_;
  std::string waiting_;
  std::string given_;
  bool sent_any_ = false;
  Clock::time_point last_sent_{};
};

}  // namespace vennic::generation
