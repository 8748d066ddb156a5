// Reading a streamed chat-completions answer (server-sent events).
//
// The body is split into lines on bytes, and a line is decoded (invalid
// UTF-8 becomes U+FFFD) only once its line feed has arrived, so a character
// or a JSON event split between chunks arrives whole. Per line, trimmed:
// "data:" + payload, or a bare JSON object, is read; anything else
// (comments, "event:", "id:", blank lines) is skipped. "[DONE]" ends the
// stream at once. The piece of an event is the first string among
// /choices/0/delta/content, /choices/0/message/content, /choices/0/text;
// events without one (error objects included) and payloads that are not
// JSON are skipped. Bytes after the last line feed are never read.
//
// Payloads are read leniently in one way: a string holding half of a
// surrogate pair alone (services that cut texts by UTF-16 units send
// `"Hello \ud83d"` then `"\ude00 world"`) is not refused. A high half at the
// end of a piece waits for the next piece; when that begins with the low
// half they join, otherwise, and at `finish`, the half becomes U+FFFD, as
// does any other lone half.
//
// A line longer than kMaxLineBytes is dropped whole (up to its line feed),
// so a server that never sends a line feed cannot grow the buffer without
// bound.
//
// Thread-safety: one reader per stream, used by one thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/surrogates.h"

namespace vennic::chat {

class SseReader {
 public:
  static constexpr std::size_t kMaxLineBytes = 8u * 1024u * 1024u;

  // Feeds the next chunk of the body. Appends every non-empty piece to
  // `pieces` in order; answers true once "[DONE]" or an error object was
  // read (later input is ignored).
  bool feed(std::string_view chunk, std::vector<std::string>& pieces);

  // At the end of the stream, however it ended: appends U+FFFD when a high
  // half still waits for its other half.
  void finish(std::vector<std::string>& pieces);

  [[nodiscard]] bool finished() const { return done_; }
  // The message of the error object that ended the stream, if one did.
  [[nodiscard]] const std::optional<std::string>& error() const { return error_; }

 private:
  void handle_line(std::string_view raw, std::vector<std::string>& pieces);

  std::string buffer_;
  bool dropping_ = false;  // inside an over-long line, until its line feed
  bool done_ = false;
  std::optional<std::string> error_;
  json::SurrogateJoiner halves_;
};

}  // namespace vennic::chat
