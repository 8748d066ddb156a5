/*
 * Text flows one way: add runs each piece through the key mask into waiting_, and both take
 * methods hand it out through give, which also records it in given_. Call take_rest last, because
 * it finishes the mask.
 */
#include "generation/reply_text.h"

#include "models/utf8.h"

namespace vennic::generation {

bool ReplyText::add(std::string_view piece) {
  if (capped_) return false;
  const std::size_t n = utf8::count(piece);
  if (chars_ + n <= max_chars_) {
    chars_ += n;
    waiting_ += mask_.push(piece);
    return true;
  }
  waiting_ += mask_.push(utf8::take(piece, max_chars_ - chars_));
  // Finishing the mask first puts held-back text ahead of the note; take_rest then skips its own
  // finish.
  waiting_ += mask_.finish();
  waiting_ += "\n\n";
  waiting_ += kReplyCutNote;
  chars_ = max_chars_;
  capped_ = true;
  return false;
}

ReplyText::Clock::time_point ReplyText::due_at() const {
  if (waiting_.empty()) return Clock::time_point::max();
  // min() makes the first text due at any time.
  if (!sent_any_) return Clock::time_point::min();
  return last_sent_ + interval_;
}

std::string ReplyText::take_due(Clock::time_point now) {
  if (waiting_.empty() || now < due_at()) return {};
  std::string out = std::move(waiting_);
  waiting_.clear();
  return give(std::move(out), now);
}

std::string ReplyText::take_rest() {
  std::string out = std::move(waiting_);
  waiting_.clear();
  if (!capped_) out += mask_.finish();
  return give(std::move(out), last_sent_);
}

std::string ReplyText::give(std::string text, Clock::time_point now) {
  if (text.empty()) return text;
  given_ += text;
  sent_any_ = true;
  last_sent_ = now;
  return text;
}

}  // namespace vennic::generation
