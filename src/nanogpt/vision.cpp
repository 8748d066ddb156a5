/*
 * Asks a chat completions endpoint about one picture and returns the answer as plain text.
 * complete_vision_cancellable drives it: the picture becomes a URL, the URL goes into the JSON
 * body, and the reply is read whole and walked down to its text. Failures come back as a message
 * in the unexpected side, and a cancellation is kept apart from other errors at each step that
 * waits.
 */
#include "nanogpt/vision.h"

#include <fmt/format.h>

#include "models/json.h"
#include "models/surrogates.h"
#include "models/utf8.h"
#include "nanogpt/key_mask.h"
#include "nanogpt/nanogpt.h"

namespace vennic::nanogpt {
namespace {

using json::Json;

constexpr std::string_view kJpegPrefix = "data:image/jpeg;base64,";

}  // namespace

// Surrounding whitespace is dropped first, so " QUJD\n" becomes "data:image/jpeg;base64,QUJD". The
// match is case-sensitive: "DATA:..." gets the JPEG prefix too.
std::string vision_image_url(std::string_view image) {
  const std::string_view t = utf8::trim(image);
  if (t.size() >= 5 && t.starts_with("data:")) return std::string(t);
  return fmt::format("{}{}", kJpegPrefix, t);
}

std::string vision_request_body(std::string_view model, std::string_view image_url, std::string_view prompt,
                                std::uint32_t max_tokens) {
  Json image_part = Json::object();
  image_part["type"] = "image_url";
  image_part["image_url"] = Json{{"url", std::string(image_url)}};
  Json text_part = Json::object();
  text_part["type"] = "text";
  text_part["text"] = std::string(prompt);
  Json message = Json::object();
  message["role"] = "user";
  message["content"] = Json::array({std::move(image_part), std::move(text_part)});
  Json body = Json::object();
  body["model"] = std::string(model);
  // The explicit array call matters with a single element: a braced list holding one object could
  // be taken as the object itself, and "messages" has to be an array.
  body["messages"] = Json::array({std::move(message)});
  body["temperature"] = kVisionTemperature;
  body["max_tokens"] = max_tokens;
  body["stream"] = false;
  return json::dump(body);
}

std::expected<std::string, std::string> complete_vision_cancellable(const net::HttpClient& client,
                                                                    std::string_view base, std::string_view key,
                                                                    std::string_view model, std::string_view image,
                                                                    std::string_view prompt, std::uint32_t max_tokens,
                                                                    const models::CancelToken& cancel) {
  // Both checks run before anything is sent. With model and key both blank, the model error is the
  // one reported.
  if (utf8::is_blank(model)) return std::unexpected(std::string(kNoVisionModel));
  if (utf8::is_blank(key)) return std::unexpected(std::string(kNoKey));
  const auto cancelled = [] { return std::unexpected(std::string(kCancelled)); };

  net::Request req;
  req.method = "POST";
  req.url = fmt::format("{}/chat/completions", base);
  req.headers.push_back(authorization(key));
  req.headers.push_back({"Content-Type", "application/json"});
  req.body = vision_request_body(model, vision_image_url(image), prompt, max_tokens);

  auto response = client.send(req, &cancel);
  if (!response) {
    if (response.error().cancelled()) return cancelled();
    return std::unexpected(net_error(response.error().message));
  }
  auto checked = check(std::move(*response));
  // Tested before the result of check, so that a cancellation wins over a status error that came
  // up meanwhile.
  if (cancel.cancelled()) return cancelled();
  if (!checked) return std::unexpected(std::move(checked.error()));
  auto body = checked->read_all();
  if (!body) {
    if (body.error().cancelled()) return cancelled();
    return std::unexpected(fmt::format("{}{}", kUnreadableVisionPrefix, body.error().message));
  }
  // Services that cut texts by UTF-16 units may leave half an emoji alone
  // in the answer: it becomes U+FFFD instead of losing the whole answer.
  auto doc = json::parse_strict(json::replace_lone_surrogate_escapes(*body));
  if (!doc) return std::unexpected(fmt::format("{}{}", kUnreadableVisionPrefix, doc.error()));
  // The pointer walks inside doc without copying, so doc must outlive it.
  const Json* at = &*doc;
  // For {"choices":[]} the token "0" meets an empty array and ends in kEmptyVision, as does a
  // missing key or a scalar on the way.
  for (std::string_view token : {"choices", "0", "message", "content"}) {
    if (at->is_object()) {
      auto it = at->find(token);
      if (it == at->end()) return std::unexpected(std::string(kEmptyVision));
      at = &*it;
    } else if (at->is_array() && token == "0" && !at->empty()) {
      at = &(*at)[0];
    } else {
      return std::unexpected(std::string(kEmptyVision));
    }
  }
  // A null "content" is not a string and counts as an empty answer; get_ref is reached only for
  // strings.
  if (!at->is_string() || utf8::is_blank(at->get_ref<const std::string&>()))
    return std::unexpected(std::string(kEmptyVision));
  return at->get<std::string>();
}

}  // namespace vennic::nanogpt
