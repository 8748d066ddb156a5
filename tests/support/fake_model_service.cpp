/*
 * Serves scripted replies over a real local HTTP server and keeps a record of what clients sent. A
 * request on either route is copied by `seen`, gets its reply from `next_reply` and is sent by
 * `answer`, which picks whole or chunked transfer. The server's threads and the test share the
 * queues, rules, records and stall state under `mutex_`. One condition variable signals new
 * requests, new stalls and the release, so it is notified with notify_all: a single wake-up could
 * reach a waiter for something else.
 */
#include "fake_model_service.h"

#include <cctype>
#include <optional>
#include <stdexcept>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace vennic::test {

namespace {

// Used both to register the routes and to build `base_url`, which keeps the two in step.
constexpr const char* kRoot = "/api/v1";

// The casts matter: tolower is undefined for negative values, which a plain char above 0x7F can
// be.
bool same_ascii_ci(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (same_ascii_ci(k, name)) return v;
  return std::nullopt;
}

ScriptedReply ScriptedReply::body(int status, std::string text, std::string content_type) {
  ScriptedReply r;
  r.status = status;
  r.content_type = std::move(content_type);
  r.chunks.push_back(std::move(text));
  return r;
}

ScriptedReply ScriptedReply::completion(std::string_view content) {
  nlohmann::json j = {
      {"choices", nlohmann::json::array({{{"message", {{"role", "assistant"}, {"content", content}}}}})}};
  return body(200, j.dump());
}

// Gives only the JSON; `sse` adds the "data: " framing around it.
std::string ScriptedReply::delta_event(std::string_view content) {
  nlohmann::json j = {{"choices", nlohmann::json::array({{{"delta", {{"content", content}}}}})}};
  return j.dump();
}

// No end marker is added, so a test that wants a final event must list it. An empty list gives no
// chunks and goes out as a whole, empty body.
ScriptedReply ScriptedReply::sse(const std::vector<std::string>& events) {
  ScriptedReply r;
  r.content_type = "text/event-stream";
  for (const auto& e : events) r.chunks.push_back("data: " + e + "\n\n");
  // Several chunks already go out chunked; a single event must too, so
  // the stream shape does not depend on the number of events.
  if (r.chunks.size() == 1) r.chunks.emplace_back();
  return r;
}

ScriptedReply ScriptedReply::models(const std::vector<std::pair<std::string, std::string>>& entries) {
  nlohmann::json data = nlohmann::json::array();
  for (const auto& [id, owner] : entries) data.push_back({{"id", id}, {"ownedBy", owner}});
  return body(200, nlohmann::json{{"data", data}}.dump());
}

struct FakeModelService::Impl {
  httplib::Server server;
};

FakeModelService::FakeModelService() : impl_(std::make_unique<Impl>()) {
  auto& srv = impl_->server;
  // One request per connection: every later request has to connect anew.
  srv.set_keep_alive_max_count(1);

  auto seen = [](const httplib::Request& req) {
    RecordedRequest r;
    r.method = req.method;
    r.path = req.path;
    r.body = req.body;
    r.received_at = std::chrono::steady_clock::now();
    for (const auto& [k, v] : req.headers) {
      // httplib adds these for its own bookkeeping; they were not sent.
      if (k == "REMOTE_ADDR" || k == "REMOTE_PORT" || k == "LOCAL_ADDR" || k == "LOCAL_PORT") continue;
      r.headers.emplace_back(k, v);
    }
    return r;
  };

  // The delay comes first, then the stall, and only then is the response filled in. A stall before
  // the headers does not by itself make the reply chunked: once released, a single chunk still
  // goes out whole.
  auto answer = [this](const ScriptedReply& reply, httplib::Response& res) {
    if (reply.delay_before_headers.count() > 0) std::this_thread::sleep_for(reply.delay_before_headers);
    if (reply.stall_before_headers) stall();
    res.status = reply.status;
    for (const auto& [k, v] : reply.headers) res.set_header(k, v);
    const bool chunked = reply.chunks.size() > 1 || reply.delay_between_chunks.count() > 0 ||
                         reply.stall_after_chunks || reply.break_after_chunks;
    if (!chunked) {
      res.set_content(reply.chunks.empty() ? std::string() : reply.chunks.front(), reply.content_type.c_str());
      return;
    }
    // The provider runs after the route handler has returned, so it holds its own copy of the
    // reply. It sends the entire body in one invocation.
    res.set_chunked_content_provider(reply.content_type, [this, reply](std::size_t, httplib::DataSink& sink) {
      bool first = true;
      for (const auto& c : reply.chunks) {
        if (!first && reply.delay_between_chunks.count() > 0) std::this_thread::sleep_for(reply.delay_between_chunks);
        first = false;
        // An empty chunk is skipped, since a zero-length chunk marks the end of a chunked body. A
        // failed write ends the reply.
        if (!c.empty() && !sink.write(c.data(), c.size())) return false;
      }
      if (reply.stall_after_chunks) stall();
      // Returning false before done() leaves out the terminating chunk, so the client sees a body
      // cut short.
      if (reply.break_after_chunks) return false;
      sink.done();
      return true;
    });
  };

  srv.Post(std::string(kRoot) + "/chat/completions",
           [seen, answer, this](const httplib::Request& req, httplib::Response& res) {
             answer(next_reply(false, seen(req)), res);
           });
  srv.Get(std::string(kRoot) + "/models", [seen, answer, this](const httplib::Request& req, httplib::Response& res) {
    answer(next_reply(true, seen(req)), res);
  });
  srv.set_error_handler([seen, this](const httplib::Request& req, httplib::Response& res) {
    if (res.status == 404) record(seen(req));
  });

  // Bound here rather than on the thread, so the port is known and a failure can be thrown to the
  // test.
  port_ = srv.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("fake model service: cannot bind 127.0.0.1");
  // The constructor returns only once the server is running, so a test can connect at once and the
  // destructor's stop() finds a server to stop.
  thread_ = std::thread([this] { impl_->server.listen_after_bind(); });
  while (!impl_->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeModelService::~FakeModelService() {
  // Must come before the stop: a handler held in `stall` would otherwise never finish, and the
  // join below would hang.
  release();
  impl_->server.stop();
  if (thread_.joinable()) thread_.join();
}

std::string FakeModelService::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::string FakeModelService::base_url() const { return origin() + kRoot; }

void FakeModelService::push_completion(ScriptedReply reply) {
  std::lock_guard lock(mutex_);
  completions_.push_back(std::move(reply));
}

void FakeModelService::on_completion_containing(std::string needle, ScriptedReply reply) {
  std::lock_guard lock(mutex_);
  completion_rules_.emplace_back(std::move(needle), std::move(reply));
}

void FakeModelService::on_completion(Handler handler) {
  std::lock_guard lock(mutex_);
  completion_handler_ = std::move(handler);
}

void FakeModelService::push_models(ScriptedReply reply) {
  std::lock_guard lock(mutex_);
  models_.push_back(std::move(reply));
}

void FakeModelService::on_models(Handler handler) {
  std::lock_guard lock(mutex_);
  models_handler_ = std::move(handler);
}

void FakeModelService::record(RecordedRequest req) {
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(req));
  }
  changed_.notify_all();
}

// The queue wins, then for completions the first matching rule, then the handler, then the 500.
// With A queued, a rule "x" giving B and a handler H, three requests containing "x", "x" and "y"
// get A, B and H's reply.
ScriptedReply FakeModelService::next_reply(bool models, RecordedRequest req) {
  std::optional<ScriptedReply> scripted;
  Handler handler;
  {
    // Counted and given its scripted reply in one step: a test that has
    // seen the request counted may script the next one, and no later
    // request can take this one's reply meanwhile.
    std::lock_guard lock(mutex_);
    requests_.push_back(req);
    auto& queue = models ? models_ : completions_;
    if (!queue.empty()) {
      scripted = std::move(queue.front());
      queue.pop_front();
    } else if (!models) {
      for (const auto& [needle, reply] : completion_rules_)
        if (req.body.find(needle) != std::string::npos) {
          // Copied, not moved, because a rule stays in force for later requests; a queued reply is
          // used up.
          scripted = reply;
          break;
        }
    }
    // Copied under the lock but called after it is released, so a handler may use this object's
    // own methods or take its time without blocking other requests.
    if (!scripted) handler = models ? models_handler_ : completion_handler_;
  }
  changed_.notify_all();
  if (scripted) return std::move(*scripted);
  if (handler) return handler(req);
  return ScriptedReply::body(500, "no scripted reply", "text/plain");
}

std::vector<RecordedRequest> FakeModelService::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::size_t FakeModelService::request_count() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

// Counts from construction and is never reset: after 2 requests, waiting for one more means n = 3.
// Requests that arrived before the call count too.
bool FakeModelService::wait_for_requests(std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= n; });
}

bool FakeModelService::wait_for_stalls(std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return stalls_ >= n; });
}

// The stall is counted before the wait, so `wait_for_stalls` can return while this thread is still
// held. `released_` is never set back, so stalls after a release return at once.
void FakeModelService::stall() {
  std::unique_lock lock(mutex_);
  ++stalls_;
  changed_.notify_all();
  changed_.wait(lock, [this] { return released_; });
}

void FakeModelService::release() {
  {
    std::lock_guard lock(mutex_);
    released_ = true;
  }
  changed_.notify_all();
}

}  // namespace vennic::test
