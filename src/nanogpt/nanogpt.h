// The client of the NanoGPT API, an OpenAI-compatible chat-completions
// service: the request shapes, the answers read from it and the Russian
// error texts every model-using feature shows.
//
// Contract:
// - No retries and no time limit of its own; the shared client's
//   whole-request limit is the only one.
// - Request bodies are document trees, so their keys go out sorted and
//   compact: {"max_tokens","messages":[{"content","role"}],"model",
//   "stream","temperature"}. The model id is sent exactly as given; the key
//   is trimmed into the bearer header (key_mask.h's `authorization`, which
//   remembers it so that texts leaving the back end can be masked).
// - Cancellation: a call given a token ends at once with kCancelled
//   when the token fires, also while it waits for a silent server. The
//   client only watches the token; registering and clearing it is the
//   caller's business.
//
// Streamed replies: `chat` with `stream` on answers the response with its
// body unread; the caller pulls the body with `net::Response::next_chunk`
// (chunks as they arrived, split anywhere, even inside a UTF-8 character)
// and splits lines itself. A token passed to `chat` keeps watching the
// body: `next_chunk` then fails with a Cancelled failure at once.
//
// Thread-safety: stateless; any number of calls may run at once over the
// one shared HTTP client.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "models/records.h"
#include "net/http.h"
#include "models/cancel.h"

namespace vennic::nanogpt {

inline constexpr std::string_view kDefaultEndpoint = "https://nano-gpt.com/api/v1";

inline constexpr std::string_view kNoModel = "Выберите модель в настройках";
inline constexpr std::string_view kNoKey = "Ключ nano-gpt не задан";
inline constexpr std::string_view kNetErrorPrefix = "Нет соединения с nano-gpt: ";
inline constexpr std::string_view kUnreadableAnswerPrefix = "Не удалось разобрать ответ модели: ";
inline constexpr std::string_view kEmptyAnswer = "Модель вернула пустой ответ";
inline constexpr std::string_view kCancelled = "Генерация отменена";
inline constexpr std::string_view kUnreadableModelsPrefix = "Не удалось разобрать список моделей: ";

inline constexpr std::string_view kTitle401 = "Неверный API-ключ nano-gpt";
inline constexpr std::string_view kTitle402 = "На балансе nano-gpt недостаточно средств";
inline constexpr std::string_view kTitle403 = "Доступ к модели запрещён";
inline constexpr std::string_view kTitle429 = "Слишком много запросов к nano-gpt, попробуйте позже";
inline constexpr std::string_view kTitle5xx = "Сервер nano-gpt временно недоступен";
inline constexpr std::string_view kTitleOther = "Ошибка nano-gpt";
// An error page of HTML comes from something in front of the service (a
// proxy, a gateway), whatever its status.
inline constexpr std::string_view kTitleHtml = "nano-gpt недоступен";

// Longest text taken from any error body (a message, a page's title), in
// scalar values; a body that is neither JSON nor HTML shows its first
// kBodyExcerptLimit.
inline constexpr std::size_t kBodyTextLimit = 300;
inline constexpr std::size_t kBodyExcerptLimit = 240;

// One chat-completions message.
struct ApiMessage {
  std::string role;  // "system", "user" or "assistant"
  std::string content;

  [[nodiscard]] static ApiMessage make(std::string_view role, std::string_view content) {
    return ApiMessage{std::string(role), std::string(content)};
  }
};

// The configured base address trimmed, without trailing "/"; the default
// endpoint when nothing is left.
[[nodiscard]] std::string base_url(std::string_view configured);

// "Нет соединения с nano-gpt: " + the cause.
[[nodiscard]] std::string net_error(std::string_view cause);

// The compact request body (sorted keys).
[[nodiscard]] std::string request_body(std::string_view model, const std::vector<ApiMessage>& messages,
                                       double temperature, std::uint32_t max_tokens, bool stream);

// One chat-completions request. Answers the response with a 2xx status and
// its body unread, or an error text: kNoModel / kNoKey (nothing
// sent), net_error of the cause, the status text of `check`, or, when
// `cancel` fired, kCancelled.
[[nodiscard]] std::expected<net::Response, std::string> chat(const net::HttpClient& client, std::string_view base,
                                                             std::string_view key, std::string_view model,
                                                             const std::vector<ApiMessage>& messages,
                                                             double temperature, std::uint32_t max_tokens, bool stream,
                                                             const models::CancelToken* cancel = nullptr);

// A 2xx response passes untouched. Any other status consumes the body and
// answers `status_error` of it.
[[nodiscard]] std::expected<net::Response, std::string> check(net::Response response);

// The text of an error document sent inside a stream of status 200:
// "Ошибка nano-gpt: {message}" (the message cut to kBodyTextLimit), or the
// title alone for a blank message.
[[nodiscard]] std::string in_stream_error(std::string_view message);

// The text of a status outside 2xx with its error body already read:
// "{title} (HTTP {status}): {detail}", or "{title} (HTTP {status})" when
// the detail is blank. An HTML body (by its content type, or its first
// non-blank character "<") gives kTitleHtml with the page's <title> as the
// detail, else the status line's `reason`, else the status's standard
// phrase; no markup is ever shown. Otherwise the title is the status's and
// the detail the error document's message (`json::error_message`, else a
// top-level "message" string), else the body's first kBodyExcerptLimit.
[[nodiscard]] std::string status_error(long status, std::string_view body, std::string_view content_type = {},
                                       std::string_view reason = {});

// One whole request: the text at /choices/0/message/content, unchanged but
// for half a surrogate pair left alone in the answer, which becomes U+FFFD.
[[nodiscard]] std::expected<std::string, std::string> complete(const net::HttpClient& client, std::string_view base,
                                                               std::string_view key, std::string_view model,
                                                               const std::vector<ApiMessage>& messages,
                                                               double temperature, std::uint32_t max_tokens);

// The same, ended at once with kCancelled when `cancel` fires.
[[nodiscard]] std::expected<std::string, std::string> complete_cancellable(const net::HttpClient& client,
                                                                           std::string_view base, std::string_view key,
                                                                           std::string_view model,
                                                                           const std::vector<ApiMessage>& messages,
                                                                           double temperature, std::uint32_t max_tokens,
                                                                           const models::CancelToken& cancel);

// GET {base}/models, with the bearer header of the trimmed key only when
// the key is not blank. Answers the entries without blank ids and without
// later repeats of an id (byte-exact), stably sorted by lower-cased id; the
// ids themselves unchanged. An entry's owner is read from "ownedBy", else
// from a string "owned_by", and is empty when neither is there. Errors:
// net_error, the status text of `check`, or kUnreadableModelsPrefix + the
// reason (no partial list).
[[nodiscard]] std::expected<std::vector<models::ModelInfo>, std::string> list_models(const net::HttpClient& client,
                                                                                     std::string_view base,
                                                                                     std::string_view key);

// The list rules alone, over a body already read.
[[nodiscard]] std::expected<std::vector<models::ModelInfo>, std::string> parse_models(std::string_view body);

}  // namespace vennic::nanogpt
