// Reading a streamed chat-completions answer (server-sent events).
//
// The body is split into lines on bytes; a line ends at "\r\n", "\n" or a
// lone "\r" (a "\r\n" split between two chunks is one line end). A line is
// decoded (invalid UTF-8 becomes U+FFFD) only once its end has arrived, so
// a character or a JSON event split between chunks arrives whole.
//
// Events: the payloads of the "data:" lines of one event (trimmed) are
// joined with "\n" and read when the blank line that ends the event
// arrives. So that a service that sends one JSON object per line without
// blank lines still streams, an event's first data line is read at once
// when it alone is a whole JSON object (nothing can follow it inside a
// valid event). A line that is a bare JSON object is read on its own.
// Other lines (comments, "event:", "id:") are skipped. A data line of
// "[DONE]" ends the stream at once. The piece of an event is the first
// string among /choices/0/delta/content, /choices/0/message/content,
// /choices/0/text; events without one and payloads that are not JSON
// objects are skipped. An error document (`json::error_message`: an error
// object with a message, or an error string) ends the stream with its
// message. Bytes after the last line end, and an event whose blank line
// never came, are never read.
//
// Payloads are read leniently in one way: a string holding half of a
// surrogate pair alone (services that cut texts by UTF-16 units send
// `"Hello \ud83d"` then `"\ude00 world"`) is not refused. A high half at the
// end of a piece waits for the next piece; when that begins with the low
// half they join, otherwise, and at `finish`, the half becomes U+FFFD, as
// does any other lone half.
//
// A line longer than kMaxLineBytes is dropped whole (up to its line end),
// and so is an event whose data grows past it, so a server that never ends
// a line or an event cannot grow the buffers without bound.
//
// Thread-safety: one reader per stream, used by one thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/json.h"
#include "models/surrogates.h"

namespace vennic::chat {

class SseReader {
 public:
  static constexpr std::size_t kMaxLineBytes = 8u * 1024u * 1024u;

  // Feeds the next chunk of the body. Appends every non-empty piece to
  // `pieces` in order; answers true once "[DONE]" or an error document was
  // read (later input is ignored).
  bool feed(std::string_view chunk, std::vector<std::string>& pieces);

  // At the end of the stream, however it ended: appends U+FFFD when a high
  // half still waits for its other half.
  void finish(std::vector<std::string>& pieces);

  [[nodiscard]] bool finished() const { return done_; }
  // The message of the error document that ended the stream, if one did.
  [[nodiscard]] const std::optional<std::string>& error() const { return error_; }

 private:
  void handle_line(std::string_view raw, std::vector<std::string>& pieces);
  void end_event(std::vector<std::string>& pieces);
  // Reads one payload; false when it is not a JSON object.
  bool read_payload(std::string_view payload, std::vector<std::string>& pieces);

  std::string buffer_;
  bool dropping_ = false;  // inside an over-long line, until its line end
  bool after_cr_ = false;  // the last line ended with "\r": a "\n" next is part of that end
  // The data lines of the current event, joined; empty lines count.
  std::string data_;
  std::size_t data_lines_ = 0;
  bool data_dropped_ = false;  // the event grew past the bound: skipped until its blank line
  bool done_ = false;
  std::optional<std::string> error_;
  json::SurrogateJoiner halves_;
};

}  // namespace vennic::chat
