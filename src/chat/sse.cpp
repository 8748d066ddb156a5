#include "chat/sse.h"

#include "models/json.h"
#include "models/utf8.h"

namespace vennic::chat {
namespace {

constexpr std::string_view kDataPrefix = "data:";
constexpr std::string_view kDoneMarker = "[DONE]";

// The string at object[outer][inner], or null.
const json::Json* string_at(const json::Json& object, const char* outer, const char* inner) {
  auto o = object.find(outer);
  if (o == object.end()) return nullptr;
  const json::Json* v = &*o;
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
  for (auto [outer, inner] : {std::pair{"delta", "content"}, std::pair{"message", "content"},
                              std::pair<const char*, const char*>{"text", nullptr}}) {
    if (const json::Json* s = string_at(first, outer, inner)) return s->get<std::string>();
  }
  return std::nullopt;
}

}  // namespace

void SseReader::handle_line(std::string_view raw, std::vector<std::string>& pieces) {
  const std::string decoded = utf8::lossy(raw);
  const std::string_view line = utf8::trim(decoded);
  if (line.empty()) return;
  std::string_view payload;
  if (line.size() >= kDataPrefix.size() && line.starts_with(kDataPrefix)) {
    payload = utf8::trim(line.substr(kDataPrefix.size()));
  } else if (line.front() == '{') {
    payload = line;
  } else {
    return;
  }
  if (payload == kDoneMarker) {
    done_ = true;
    return;
  }
  const json::MarkedText marked = json::mark_lone_surrogate_escapes(payload);
  auto doc = json::parse_strict(marked.text);
  if (!doc || !doc->is_object()) return;
  if (const json::Json* message = string_at(*doc, "error", "message")) {
    json::SurrogateJoiner own;  // the message stands alone: its halves join nothing
    error_ = own.take(message->get_ref<const std::string&>(), marked.has_marks);
    *error_ += own.finish();
    done_ = true;
    return;
  }
  auto piece = piece_of(*doc);
  if (!piece || piece->empty()) return;
  std::string text = halves_.take(*piece, marked.has_marks);
  if (!text.empty()) pieces.push_back(std::move(text));
}

void SseReader::finish(std::vector<std::string>& pieces) {
  std::string rest = halves_.finish();
  if (!rest.empty()) pieces.push_back(std::move(rest));
}

bool SseReader::feed(std::string_view chunk, std::vector<std::string>& pieces) {
  while (!done_ && !chunk.empty()) {
    const std::size_t lf = chunk.find('\n');
    if (dropping_) {
      if (lf == std::string_view::npos) return false;
      dropping_ = false;
      chunk.remove_prefix(lf + 1);
      continue;
    }
    if (lf == std::string_view::npos) {
      buffer_.append(chunk);
      if (buffer_.size() > kMaxLineBytes) {
        buffer_.clear();
        dropping_ = true;
      }
      return false;
    }
    if (buffer_.empty()) {
      handle_line(chunk.substr(0, lf + 1), pieces);
    } else {
      buffer_.append(chunk.substr(0, lf + 1));
      if (buffer_.size() <= kMaxLineBytes + 1) handle_line(buffer_, pieces);
      buffer_.clear();
    }
    chunk.remove_prefix(lf + 1);
  }
  return done_;
}

}  // namespace vennic::chat
