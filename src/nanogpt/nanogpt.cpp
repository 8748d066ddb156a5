#include "nanogpt/nanogpt.h"

#include <fmt/format.h>

#include "models/json.h"
#include "models/surrogates.h"
#include "models/utf8.h"
#include "nanogpt/key_mask.h"

namespace vennic::nanogpt {

namespace {

using json::Json;

// Longest error-body excerpt shown as the detail, in scalar values.
constexpr std::size_t kDetailLimit = 240;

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

std::expected<std::string, std::string> whole_answer(const net::HttpClient& client, std::string_view base,
                                                     std::string_view key, std::string_view model,
                                                     const std::vector<ApiMessage>& messages, double temperature,
                                                     std::uint32_t max_tokens, const models::CancelToken* cancel) {
  auto response = chat(client, base, key, model, messages, temperature, max_tokens, false, cancel);
  if (!response) return std::unexpected(response.error());
  auto body = response->read_all();
  if (!body) {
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
  if (utf8::is_blank(answer)) return std::unexpected(std::string(kEmptyAnswer));
  return answer;
}

}  // namespace

std::string base_url(std::string_view configured) {
  std::string_view s = utf8::trim(configured);
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  if (s.empty()) return std::string(kDefaultEndpoint);
  return std::string(s);
}


std::string net_error(std::string_view cause) { return fmt::format("{}{}", kNetErrorPrefix, cause); }

std::string request_body(std::string_view model, const std::vector<ApiMessage>& messages, double temperature,
                         std::uint32_t max_tokens, bool stream) {
  Json list = Json::array();
  for (const auto& m : messages) {
    Json item = Json::object();
    item["role"] = m.role;
    item["content"] = m.content;
    list.push_back(std::move(item));
  }
  Json body = Json::object();
  body["model"] = std::string(model);
  body["messages"] = std::move(list);
  body["temperature"] = temperature;
  body["max_tokens"] = max_tokens;
  body["stream"] = stream;
  return json::dump(body);
}

std::string status_error(long status, std::string_view body_bytes) {
  const std::string body = utf8::lossy(body_bytes);
  std::string detail;
  bool found = false;
  if (auto doc = json::parse_strict(body); doc && doc->is_object()) {
    auto error = doc->find("error");
    if (error != doc->end() && error->is_object()) {
      auto message = error->find("message");
      if (message != error->end() && message->is_string()) {
        detail = message->get<std::string>();
        found = true;
      }
    }
    if (!found) {
      auto message = doc->find("message");
      if (message != doc->end() && message->is_string()) {
        detail = message->get<std::string>();
        found = true;
      }
    }
  }
  if (!found) detail = std::string(utf8::take(body, kDetailLimit));
  const std::string_view title = title_for(status);
  if (utf8::is_blank(detail)) return fmt::format("{} (HTTP {})", title, status);
  return fmt::format("{} (HTTP {}): {}", title, status, detail);
}

std::string in_stream_error(std::string_view message) {
  if (utf8::is_blank(message)) return std::string(kTitleOther);
  return fmt::format("{}: {}", kTitleOther, message);
}

std::expected<net::Response, std::string> check(net::Response response) {
  const long status = response.status();
  if (status >= 200 && status <= 299) return response;
  auto body = response.read_all();
  return std::unexpected(status_error(status, body ? *body : std::string()));
}

std::expected<net::Response, std::string> chat(const net::HttpClient& client, std::string_view base,
                                               std::string_view key, std::string_view model,
                                               const std::vector<ApiMessage>& messages, double temperature,
                                               std::uint32_t max_tokens, bool stream,
                                               const models::CancelToken* cancel) {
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
  return whole_answer(client, base, key, model, messages, temperature, max_tokens, nullptr);
}

std::expected<std::string, std::string> complete_cancellable(const net::HttpClient& client, std::string_view base,
                                                             std::string_view key, std::string_view model,
                                                             const std::vector<ApiMessage>& messages,
                                                             double temperature, std::uint32_t max_tokens,
                                                             const models::CancelToken& cancel) {
  return whole_answer(client, base, key, model, messages, temperature, max_tokens, &cancel);
}

}  // namespace vennic::nanogpt
