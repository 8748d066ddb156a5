// The one HTTP client of the back end.
//
// Built once at start-up and shared by every task. Its only setting of its
// own is the whole-request time limit (from the start of a request until its
// body has been read to the end, streamed bodies included).
//
// Every request runs on its own libcurl multi handle, driven by the thread
// that sends it or reads its body. A cancellation token given to `send`
// wakes that thread at once (curl_multi_wakeup), so a request that waits
// for a silent server ends the moment the token is cancelled, not at the
// next byte.
//
// What goes on the wire is only what the caller asks for: protocols and
// redirect protocols are http and https alone (a file:// address reads no
// file), curl's own default headers (Accept, a form content type, Expect)
// are suppressed, certificates are verified, verbose output is never on.
//
// Thread-safety: `HttpClient` is safe for concurrent use and never rebuilt.
// A `Response` belongs to one thread at a time (it may be moved).
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/cancel.h"

namespace vennic::net {

struct Header {
  std::string name;
  std::string value;
};

struct Request {
  std::string method = "GET";  // "GET" or "POST"
  std::string url;
  // Sent as given, in order. Nothing else is added but what HTTP itself
  // needs (Host, Content-Length). Values holding CR, LF or NUL are refused.
  std::vector<Header> headers;
  std::optional<std::string> body;  // POST only
};

// Why a request or its body did not complete.
struct Failure {
  enum class Kind { Transport, Cancelled };
  Kind kind = Kind::Transport;
  // The cause of the failure (Transport): the Russian words of
  // `common_cause` for the common failures, otherwise curl's description;
  // empty for Cancelled.
  std::string message;

  [[nodiscard]] bool cancelled() const { return kind == Kind::Cancelled; }
};

// The causes of failed requests that every service names in Russian.
inline constexpr std::string_view kCauseHostNotFound = "адрес сервера не найден";
inline constexpr std::string_view kCauseNoAnswer = "сервер не отвечает";
inline constexpr std::string_view kCauseTimedOut = "истекло время ожидания";
inline constexpr std::string_view kCauseTls = "ошибка защищённого соединения";
inline constexpr std::string_view kCauseDropped = "соединение прервано";

// The Russian cause for a curl result code (CURLcode) of a common failure:
// the host name not found, refused or unreachable, time-out, certificate or
// TLS failure, the connection dropped. Nothing for any other code, whose
// cause stays curl's own description.
[[nodiscard]] std::optional<std::string_view> common_cause(int curl_code);

class Transfer;

// A response whose status and headers have arrived and whose body is read
// on demand. Dropping it abandons the transfer and closes the connection.
class Response {
 public:
  explicit Response(std::unique_ptr<Transfer> t);
  ~Response();
  Response(Response&&) noexcept;
  Response& operator=(Response&&) noexcept;

  // The status of the final response (after redirects).
  [[nodiscard]] long status() const;

  // The reason phrase of the final status line as it was sent ("Bad
  // Gateway"); empty when there was none (HTTP/2 sends none).
  [[nodiscard]] const std::string& reason() const;

  // The first header of that name in the final response (ASCII case-
  // insensitive), or nothing.
  [[nodiscard]] std::optional<std::string> header(std::string_view name) const;

  // The next part of the body as it arrived: a non-empty chunk, or nothing
  // at the end of the body. Bytes that arrived before a failure are handed
  // out first; the failure comes with the call after them. Once the body
  // ended or failed, further calls repeat that outcome.
  [[nodiscard]] std::expected<std::optional<std::string>, Failure> next_chunk();

  // The same, but waiting no later than `until`: an empty chunk when
  // nothing arrived by then (the body goes on), so a reader can act on
  // time while a server is silent.
  [[nodiscard]] std::expected<std::optional<std::string>, Failure> next_chunk_until(
      std::chrono::steady_clock::time_point until);

  // The rest of the body. Fails when it exceeds kMaxWholeBody bytes.
  [[nodiscard]] std::expected<std::string, Failure> read_all();

  // Bound on a body read whole: model answers are far smaller, and a
  // hostile server must not be able to exhaust memory.
  static constexpr std::size_t kMaxWholeBody = 64u * 1024u * 1024u;

 private:
  std::unique_ptr<Transfer> t_;
};

class HttpClient {
 public:
  // Initialises libcurl for the process once; the error is curl's text.
  [[nodiscard]] static std::expected<std::shared_ptr<HttpClient>, std::string> create(
      std::chrono::seconds whole_request_limit);

  [[nodiscard]] std::chrono::seconds whole_request_limit() const { return limit_; }

  explicit HttpClient(std::chrono::seconds limit) : limit_(limit) {}

  // Sends the request and waits until the final response's status and
  // headers have arrived (redirects are followed, up to 10). When `cancel`
  // is given, the returned response keeps watching it: reading its body
  // also ends at once with a Cancelled failure. A token already cancelled
  // sends nothing.
  [[nodiscard]] std::expected<Response, Failure> send(const Request& request,
                                                      const models::CancelToken* cancel = nullptr) const;

 private:
  std::chrono::seconds limit_;
};

}  // namespace vennic::net
