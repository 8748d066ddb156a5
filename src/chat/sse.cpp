/*
 * Turns body chunks of any size into pieces of reply text. feed cuts the bytes into lines,
 * handle_line either reads a line at once or gathers it into the current event, and read_payload
 * parses the JSON and appends its text. Partial lines, events and surrogate halves are kept in
 * members between calls, so chunks must arrive in order, with finish called after the last one.
 * Once done_ is set, feed reads nothing more.
 */
#include "chat/sse.h"

#include "models/utf8.h"

namespace vennic::chat {
namespace {

constexpr std::string_view kDataPrefix = "data:";
constexpr std::string_view kDoneMarker = "[DONE]";
constexpr std::string_view kLineEnds = "\r\n";

// The string at object[outer][inner], or null.
const json::Json* string_at(const json::Json& object, const char* outer, const char* inner) {
  auto o = object.find(outer);
  if (o == object.end()) return nullptr;
  const json::Json* v = &*o;
  // A null `inner` means that the outer value is itself the string, as with "text".
  if (inner != nullptr) {
    if (!v->is_object()) return nullptr;
    auto i = v->find(inner);
    if (i == v->end()) return nullptr;
    v = &*i;
  }
  return v->is_string() ? v : nullptr;
}

// The piece of one event, or nothing (no string piece).
std::optional<std::string> piece_of(const json::Json& doc) {
  auto choices = doc.find("choices");
  if (choices == doc.end() || !choices->is_array() || choices->empty()) return std::nullopt;
  const json::Json& first = (*choices)[0];
  if (!first.is_object()) return std::nullopt;
  // The last pair names its type because a deduced one would hold std::nullptr_t and the list
  // would mix types. A null "content" moves on to the next place, but an empty string counts as
  // found.
  for (auto [outer, inner] : {std::pair{"delta", "content"}, std::pair{"message", "content"},
                              std::pair<const char*, const char*>{"text", nullptr}}) {
    if (const json::Json* s = string_at(first, outer, inner)) return s->get<std::string>();
  }
  return std::nullopt;
}

}  // namespace

bool SseReader::read_payload(std::string_view payload, std::vector<std::string>& pieces) {
  const json::MarkedText marked = json::mark_lone_surrogate_escapes(payload);
  auto doc = json::parse_strict(marked.text);
  if (!doc || !doc->is_object()) return false;
  // Checked before the choices, so an object that holds both ends the stream.
  if (const std::string* message = json::error_message(*doc)) {
    json::SurrogateJoiner own;  // the message stands alone: its halves join nothing
    error_ = own.take(*message, marked.has_marks);
    *error_ += own.finish();
    done_ = true;
    return true;
  }
  auto piece = piece_of(*doc);
  if (!piece || piece->empty()) return true;
  std::string text = halves_.take(*piece, marked.has_marks);
  // Empty when the piece was only a high half, which halves_ now holds.
  if (!text.empty()) pieces.push_back(std::move(text));
  return true;
}

void SseReader::end_event(std::vector<std::string>& pieces) {
  const std::string data = std::move(data_);
  // No data lines is the usual case after an event whose first line was read at once, so its blank
  // line must not read anything again.
  const bool read = data_lines_ > 0 && !data_dropped_;
  data_.clear();
  data_lines_ = 0;
  data_dropped_ = false;
  if (read) (void)read_payload(data, pieces);
}

void SseReader::handle_line(std::string_view raw, std::vector<std::string>& pieces) {
  // `line` and `payload` are views into this string, so it must live until the end of the call.
  const std::string decoded = utf8::lossy(raw);
  const std::string_view line = utf8::trim(decoded);
  if (line.empty()) return end_event(pieces);
  if (line.front() == '{') {
    (void)read_payload(line, pieces);
    return;
  }
  if (!line.starts_with(kDataPrefix)) return;
  const std::string_view payload = utf8::trim(line.substr(kDataPrefix.size()));
  if (payload == kDoneMarker) {
    done_ = true;
    return;
  }
  if (data_dropped_) return;
  // An incomplete object such as `{"choices":` makes read_payload answer false without changing
  // any state, so the line can still be gathered.
  if (data_lines_ == 0 && payload.starts_with('{') && read_payload(payload, pieces)) return;
  // Goes by the line count, not by data_, so an empty first data line still adds its newline.
  if (data_lines_ > 0) data_ += '\n';
  data_ += payload;
  ++data_lines_;
  if (data_.size() > kMaxLineBytes) {
    data_.clear();
    data_dropped_ = true;
  }
}

void SseReader::finish(std::vector<std::string>& pieces) {
  std::string rest = halves_.finish();
  if (!rest.empty()) pieces.push_back(std::move(rest));
}

bool SseReader::feed(std::string_view chunk, std::vector<std::string>& pieces) {
  while (!done_ && !chunk.empty()) {
    // The "\r" may have ended the previous chunk, so the flag has to outlive the call.
    if (after_cr_) {
      after_cr_ = false;
      if (chunk.front() == '\n') {
        chunk.remove_prefix(1);
        continue;
      }
    }
    const std::size_t end = chunk.find_first_of(kLineEnds);
    if (end == std::string_view::npos) {
      if (dropping_) return false;
      buffer_.append(chunk);
      if (buffer_.size() > kMaxLineBytes) {
        buffer_.clear();
        dropping_ = true;
      }
      return false;
    }
    after_cr_ = chunk[end] == '\r';
    // This line end closes the over-long line: its tail is discarded and the next line is read
    // normally.
    if (dropping_) {
      dropping_ = false;
    } else if (buffer_.empty()) {
      handle_line(chunk.substr(0, end), pieces);
    } else {
      buffer_.append(chunk.substr(0, end));
      if (buffer_.size() <= kMaxLineBytes) handle_line(buffer_, pieces);
      buffer_.clear();
    }
    chunk.remove_prefix(end + 1);
  }
  return done_;
}

}  // namespace vennic::chat
