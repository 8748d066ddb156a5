// A fake NanoGPT service on 127.0.0.1, run inside the test process.
//
// It listens on an ephemeral port and answers
//   POST {root}/chat/completions   (whole and streamed completions)
//   GET  {root}/models             (the model list)
// with root "/api/v1", from a per-test script: a queue of scripted replies
// per route, consumed in order, then the route's handler function (which
// sees the recorded request), then a 500 "no scripted reply". Every request
// that reaches the service (any path) is recorded with its method, path,
// headers and body, in arrival order; a request is counted only once its
// scripted reply is taken, so a test that saw it counted can script the
// next request's reply.
//
// A reply is sent either whole (Content-Length) or, when it has several
// chunks, a delay, a stall or a break, as chunked transfer encoding with
// each chunk written to the socket on its own, so chunk boundaries may fall
// anywhere (inside a UTF-8 character, inside an SSE line).
//
// Thread-safety: every member may be called from the test thread while the
// service answers on its own threads. The destructor releases stalls and
// stops the server.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace vennic::test {

struct RecordedRequest {
  std::string method;
  std::string path;
  std::vector<std::pair<std::string, std::string>> headers;  // as received
  std::string body;
  std::chrono::steady_clock::time_point received_at;  // when the body was in

  // The first header of that name (ASCII case-insensitive).
  [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
  [[nodiscard]] bool has_header(std::string_view name) const { return header(name).has_value(); }
};

struct ScriptedReply {
  int status = 200;
  std::string content_type = "application/json";
  // Extra response headers (for example a Location of a redirect).
  std::vector<std::pair<std::string, std::string>> headers;
  // Body chunks. One chunk without delays, stall or break goes out whole.
  std::vector<std::string> chunks;
  // Waits before the status line is sent (the client sees nothing yet).
  std::chrono::milliseconds delay_before_headers{0};
  // Holds the request before the status line until `release()` (or the end
  // of the service): a server that never answers.
  bool stall_before_headers = false;
  // Wait between two chunks.
  std::chrono::milliseconds delay_between_chunks{0};
  // After the chunks, keeps the connection open, sending nothing, until
  // `release()`: a stream that goes silent.
  bool stall_after_chunks = false;
  // After the chunks (and a stall, if any), drops the connection without
  // the terminating chunk: a broken stream.
  bool break_after_chunks = false;

  // A whole JSON (or any) body.
  static ScriptedReply body(int status, std::string text, std::string content_type = "application/json");
  // {"choices":[{"message":{"content":TEXT,"role":"assistant"}}]} with 200.
  static ScriptedReply completion(std::string_view content);
  // An SSE stream: each event becomes "data: EVENT\n\n", one chunk each.
  static ScriptedReply sse(const std::vector<std::string>& events);
  // {"choices":[{"delta":{"content":TEXT}}]}: one SSE delta event's JSON.
  static std::string delta_event(std::string_view content);
  // {"data":[{"id":..,"ownedBy":..},...]} from (id, owner) pairs.
  static ScriptedReply models(const std::vector<std::pair<std::string, std::string>>& entries);
};

class FakeModelService {
 public:
  using Handler = std::function<ScriptedReply(const RecordedRequest&)>;

  FakeModelService();
  ~FakeModelService();
  FakeModelService(const FakeModelService&) = delete;
  FakeModelService& operator=(const FakeModelService&) = delete;

  // "http://127.0.0.1:PORT/api/v1": the `baseUrl` setting for tests.
  [[nodiscard]] std::string base_url() const;
  // "http://127.0.0.1:PORT".
  [[nodiscard]] std::string origin() const;
  [[nodiscard]] int port() const { return port_; }

  // Completions: queued replies first, then the handler.
  void push_completion(ScriptedReply reply);
  void on_completion(Handler handler);
  // Completions whose request body contains `needle` (as sent, JSON
  // escapes included) get `reply`, every time, after the queue and before
  // the handler; the first matching rule wins. Creator tests script their
  // answers by a phrase of the prompt.
  void on_completion_containing(std::string needle, ScriptedReply reply);
  // Model list: the same.
  void push_models(ScriptedReply reply);
  void on_models(Handler handler);

  // Every request received so far, in arrival order.
  [[nodiscard]] std::vector<RecordedRequest> requests() const;
  [[nodiscard]] std::size_t request_count() const;
  // Waits until at least `n` requests arrived; false on timeout.
  bool wait_for_requests(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

  // Waits until at least `n` replies have gone silent (a stall before the
  // headers or after the chunks began); false on timeout.
  bool wait_for_stalls(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

  // Ends every current and later stall.
  void release();

 private:
  struct Impl;
  // Records a request that gets no scripted reply (an unknown path).
  void record(RecordedRequest req);
  // Records the request and picks its reply.
  ScriptedReply next_reply(bool models, RecordedRequest req);
  // Counts a stall and holds the calling thread until `release()`.
  void stall();

  std::unique_ptr<Impl> impl_;
  int port_ = 0;
  std::thread thread_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::deque<ScriptedReply> completions_;
  std::deque<ScriptedReply> models_;
  Handler completion_handler_;
  Handler models_handler_;
  std::vector<std::pair<std::string, ScriptedReply>> completion_rules_;
  std::vector<RecordedRequest> requests_;
  std::size_t stalls_ = 0;
  bool released_ = false;
};

}  // namespace vennic::test
