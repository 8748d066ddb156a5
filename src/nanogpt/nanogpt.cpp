/*
 * Sends chat-completions requests over a caller's HTTP client and turns every failure into a text
 * fit to show the user. A call passes through chat, which checks its arguments, builds the JSON
 * body, sends it and hands the response to check; a status outside 2xx ends there as a
 * status_error text. Streaming callers take the unread response from chat, while complete and
 * complete_cancellable go on through whole_answer, which reads the body and picks the answer out
 * of it. Nothing is kept between calls.
 */
#include "nanogpt/nanogpt.h"

#include <fmt/format.h>

#include "models/json.h"
#include "models/surrogates.h"
#include "models/utf8.h"
#include "nanogpt/key_mask.h"
#include "net/status.h"

namespace vennic::nanogpt {

namespace {

using json::Json;

// Compared with a type already lower-cased and stripped of its parameters, so new entries must be
// written that way.
constexpr std::string_view kHtmlTypes[] = {"text/html", "application/xhtml+xml"};

// The declared type is tried first: "Text/HTML; charset=utf-8" is cut at the semicolon and lowered
// to "text/html". Without a semicolon the whole value is used.
bool is_html(std::string_view body, std::string_view content_type) {
  const std::string type = utf8::ascii_lower(utf8::trim(content_type.substr(0, content_type.find(';'))));
  for (std::string_view html : kHtmlTypes)
    if (type == html) return true;
  // A page sent under another type is still caught by its first non-blank character, which also
  // takes in any other body that starts with "<".
  const std::string_view text = utf8::trim_start(body);
  return !text.empty() && text.front() == '<';
}

// The position of `needle` (ASCII lower case) in `text` at or after `from`,
// ASCII letter case ignored.
std::size_t find_ascii_nocase(std::string_view text, std::string_view needle, std::size_t from = 0) {
  // The bound is written as a sum because sizes are unsigned: subtracting a 6-byte needle from a
  // 3-byte text would wrap round to a huge limit.
  for (std::size_t i = from; i + needle.size() <= text.size(); ++i) {
    bool same = true;
    for (std::size_t j = 0; same && j < needle.size(); ++j) {
      char c = text[i + j];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      same = c == needle[j];
    }
    if (same) return i;
  }
  return std::string_view::npos;
}

// The few character references error pages put into titles; any other
// reference stays as written (it is text, not markup).
constexpr std::pair<std::string_view, std::string_view> kEntities[] = {
    {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&apos;", "'"}, {"&nbsp;", " "},
};

// The text of the page's first <title> element: tags inside it dropped,
// references of kEntities decoded, white space runs made one space,
// trimmed. Empty when there is none.
std::string html_title(std::string_view page) {
  // The needle leaves out the closing ">" so that a tag with attributes is found too; the next
  // search skips past them.
  const std::size_t open = find_ascii_nocase(page, "<title");
  if (open == std::string_view::npos) return {};
  const std::size_t start = page.find('>', open);
  if (start == std::string_view::npos) return {};
  // Searching from the ">" puts any match after it, so the length computed below cannot go under
  // zero.
  std::size_t end = find_ascii_nocase(page, "</title", start);
  // A page cut off before its closing tag gives everything that is left as the title.
  if (end == std::string_view::npos) end = page.size();
  const std::string_view inner = page.substr(start + 1, end - start - 1);
  std::string text;
  bool in_tag = false;
  bool space = false;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    const char c = inner[i];
    if (in_tag) {
      in_tag = c != '>';
      continue;
    }
    if (c == '<') {
      in_tag = true;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
      space = true;
      continue;
    }
    // A space is written just before the next visible character, so runs collapse and the ends
    // stay bare. "\n  Вход &amp; <b>доступ</b>\n" gives "Вход & доступ": the space seen before the
    // tag stays pending while the tag is skipped.
    if (space && !text.empty()) text += ' ';
    space = false;
    if (c == '&') {
      bool decoded = false;
      for (auto [ref, ch] : kEntities) {
        if (inner.substr(i).starts_with(ref)) {
          text += ch;
          // The loop's own ++i steps over the last byte of the reference. Decoded text is not
          // scanned again, so "&amp;lt;" comes out as "&lt;" and not as "<".
          i += ref.size() - 1;
          decoded = true;
          break;
        }
      }
      if (decoded) continue;
    }
    text += c;
  }
  return std::string(utf8::trim(text));
}

// Tries the page's title, then the reason sent on the status line, then the standard phrase,
// moving on while the text is blank. The result may still be blank, and status_error then leaves
// the detail out.
std::string html_detail(long status, std::string_view page, std::string_view reason) {
  std::string title = html_title(page);
  if (utf8::is_blank(title)) title = utf8::trim(reason);
  if (utf8::is_blank(title)) {
    const std::string_view standard = net::reason_phrase(status);
    // A phrase that starts with "<" is not used, which keeps anything resembling markup out of the
    // message.
    if (!standard.starts_with('<')) title = std::string(standard);
  }
  return std::string(utf8::take(title, kBodyTextLimit));
}

// The four exact codes come first, then the range 500 to 599. An HTML body overrides the choice in
// status_error.
std::string_view title_for(long status) {
  switch (status) {
    case 401: return kTitle401;
    case 402: return kTitle402;
    case 403: return kTitle403;
    case 429: return kTitle429;
    default: break;
  }
  if (status >= 500 && status <= 599) return kTitle5xx;
  return kTitleOther;
}

// The value at /choices/0/message/content, when the path exists. As in a
// JSON pointer, "0" names the first element of an array or the member "0"
// of an object.
const Json* answer_at(const Json& doc) {
  // The walk borrows from `doc`, so the returned pointer is good only while that document lives.
  const Json* at = &doc;
  for (std::string_view token : {"choices", "0", "message", "content"}) {
    if (at->is_object()) {
      auto it = at->find(token);
      if (it == at->end()) return nullptr;
      at = &*it;
    } else if (at->is_array() && token == "0" && !at->empty()) {
      at = &(*at)[0];
    } else {
      return nullptr;
    }
  }
  return at;
}

// Both complete functions end up here; a null `cancel` means that no token is watched. Streaming
// is off, so the body is one JSON document that can be read whole.
std::expected<std::string, std::string> whole_answer(const net::HttpClient& client, std::string_view base,
                                                     std::string_view key, std::string_view model,
                                                     const std::vector<ApiMessage>& messages, double temperature,
                                                     std::uint32_t max_tokens, const models::CancelToken* cancel) {
  auto response = chat(client, base, key, model, messages, temperature, max_tokens, false, cancel);
  // These errors are finished user texts and pass on without another prefix.
  if (!response) return std::unexpected(response.error());
  auto body = response->read_all();
  if (!body) {
    // A token that fires during the read arrives as a read failure. It has to be told apart first,
    // or the user's own cancellation would be shown as an unreadable answer.
    if (body.error().cancelled()) return std::unexpected(std::string(kCancelled));
    return std::unexpected(fmt::format("{}{}", kUnreadableAnswerPrefix, body.error().message));
  }
  // Services that cut texts by UTF-16 units may leave half an emoji alone
  // in the answer: it becomes U+FFFD instead of losing the whole answer.
  auto doc = json::parse_strict(json::replace_lone_surrogate_escapes(*body));
  if (!doc) return std::unexpected(fmt::format("{}{}", kUnreadableAnswerPrefix, doc.error()));
  const Json* content = answer_at(*doc);
  if (content == nullptr || !content->is_string()) return std::unexpected(std::string(kEmptyAnswer));
  std::string answer = content->get<std::string>();
  // Blankness is only tested, the text is not trimmed: "  Привет \n" is answered with its spaces,
  // while " \n\t " counts as empty.
  if (utf8::is_blank(answer)) return std::unexpected(std::string(kEmptyAnswer));
  return answer;
}

}  // namespace

std::string base_url(std::string_view configured) {
  // Spaces have to go before the slashes, which they would otherwise hide: " /// " becomes "///",
  // then nothing, and the default is used.
  std::string_view s = utf8::trim(configured);
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  if (s.empty()) return std::string(kDefaultEndpoint);
  return std::string(s);
}

std::string net_error(std::string_view cause) { return fmt::format("{}{}", kNetErrorPrefix, cause); }

std::string request_body(std::string_view model, const std::vector<ApiMessage>& messages, double temperature,
                         std::uint32_t max_tokens, bool stream) {
  // Created as an array so that a call without messages sends [] and not null.
  Json list = Json::array();
  for (const auto& m : messages) {
    Json item = Json::object();
    item["role"] = m.role;
    item["content"] = m.content;
    list.push_back(std::move(item));
  }
  Json body = Json::object();
  // The order of these assignments has no effect on the bytes sent, as the object keeps its keys
  // sorted.
  body["model"] = std::string(model);
  body["messages"] = std::move(list);
  body["temperature"] = temperature;
  body["max_tokens"] = max_tokens;
  body["stream"] = stream;
  return json::dump(body);
}

std::string status_error(long status, std::string_view body_bytes, std::string_view content_type,
                         std::string_view reason) {
  // Bad bytes are replaced before anything else, so the JSON parser and the cuts by character
  // below work on valid UTF-8.
  const std::string body = utf8::lossy(body_bytes);
  std::string_view title = title_for(status);
  std::string detail;
  if (is_html(body, content_type)) {
    title = kTitleHtml;
    detail = html_detail(status, body, reason);
  } else {
    bool found = false;
    // A body that does not parse, or parses to something other than an object, falls through to
    // the excerpt.
    if (auto doc = json::parse_strict(body); doc && doc->is_object()) {
      // `message` points into `doc`, so its text is copied into `detail` before this block ends.
      const std::string* message = json::error_message(*doc);
      if (message == nullptr) {
        auto top = doc->find("message");
        if (top != doc->end() && top->is_string()) message = &top->get_ref<const std::string&>();
      }
      if (message != nullptr) {
        detail = std::string(utf8::take(*message, kBodyTextLimit));
        // Keeps a blank message apart from a missing one: {"error":{"message":"   "}} gives the
        // title alone, where a test for a blank detail would have shown the raw JSON.
        found = true;
      }
    }
    if (!found) detail = std::string(utf8::take(body, kBodyExcerptLimit));
  }
  if (utf8::is_blank(detail)) return fmt::format("{} (HTTP {})", title, status);
  return fmt::format("{} (HTTP {}): {}", title, status, detail);
}

std::string in_stream_error(std::string_view message) {
  if (utf8::is_blank(message)) return std::string(kTitleOther);
  return fmt::format("{}: {}", kTitleOther, utf8::take(message, kBodyTextLimit));
}

std::expected<net::Response, std::string> check(net::Response response) {
  const long status = response.status();
  // Redirect statuses that reach this point are errors too, since the range is exactly 200 to 299.
  if (status >= 200 && status <= 299) return response;
  // A body that cannot be read counts as empty, so the status is still reported by its title.
  auto body = response.read_all();
  return std::unexpected(status_error(status, body ? *body : std::string(),
                                      response.header("Content-Type").value_or(std::string()), response.reason()));
}

std::expected<net::Response, std::string> chat(const net::HttpClient& client, std::string_view base,
                                               std::string_view key, std::string_view model,
                                               const std::vector<ApiMessage>& messages, double temperature,
                                               std::uint32_t max_tokens, bool stream,
                                               const models::CancelToken* cancel) {
  // With both blank the model is the one reported. These checks come before any use of `cancel`,
  // so they win over a token that has already fired.
  if (utf8::is_blank(model)) return std::unexpected(std::string(kNoModel));
  if (utf8::is_blank(key)) return std::unexpected(std::string(kNoKey));

  net::Request req;
  req.method = "POST";
  req.url = fmt::format("{}/chat/completions", base);
  req.headers.push_back(authorization(key));
  req.headers.push_back({"Content-Type", "application/json"});
  if (stream) req.headers.push_back({"Accept", "text/event-stream"});
  req.body = request_body(model, messages, temperature, max_tokens, stream);

  auto response = client.send(req, cancel);
  if (!response) {
    if (response.error().cancelled()) return std::unexpected(std::string(kCancelled));
    return std::unexpected(net_error(response.error().message));
  }
  // On success the body is still unread here, which is what lets a streaming caller pull it piece
  // by piece.
  auto checked = check(std::move(*response));
  // Reading an error body is part of the request: a cancellation that
  // struck meanwhile wins over the status text.
  if (!checked && cancel != nullptr && cancel->cancelled()) return std::unexpected(std::string(kCancelled));
  return checked;
}

std::expected<std::string, std::string> complete(const net::HttpClient& client, std::string_view base,
                                                 std::string_view key, std::string_view model,
                                                 const std::vector<ApiMessage>& messages, double temperature,
                                                 std::uint32_t max_tokens) {
  // Without a token, the limits of `client` are what can end a silent request.
  return whole_answer(client, base, key, model, messages, temperature, max_tokens, nullptr);
}

std::expected<std::string, std::string> complete_cancellable(const net::HttpClient& client, std::string_view base,
                                                             std::string_view key, std::string_view model,
                                                             const std::vector<ApiMessage>& messages,
                                                             double temperature, std::uint32_t max_tokens,
                                                             const models::CancelToken& cancel) {
  // The token is taken by reference and so cannot be null; it is needed until this call returns,
  // as the response does not outlive whole_answer.
  return whole_answer(client, base, key, model, messages, temperature, max_tokens, &cancel);
}

}  // namespace vennic::nanogpt
