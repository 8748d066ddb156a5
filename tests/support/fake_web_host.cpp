/*
 * Answers HTTP requests on a local port from a table of fixed replies keyed by method and path,
 * and records each request its handler sees. `set` and `clear` may change the table while the
 * server runs, since the table and the records are guarded by `mutex_`. A reply stays in place
 * until replaced or cleared, so repeated requests get the same answer.
 */
#include "fake_web_host.h"

#include <stdexcept>

#include <httplib.h>

namespace vennic::test {

struct FakeWebHost::Impl {
  httplib::Server server;
};

FakeWebHost::FakeWebHost() : impl_(std::make_unique<Impl>()) {
  auto& srv = impl_->server;
  srv.set_keep_alive_max_count(1);
  const auto handle = [this](const httplib::Request& req, httplib::Response& res) {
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
    // Copied out under the lock, so the delay and the sending below hold up neither other requests
    // nor `set`.
    std::optional<ScriptedReply> reply;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(r);
      // The key is an exact match such as "GET /a/b". httplib keeps the query string out of
      // `path`, so it plays no part in the lookup.
      if (auto it = routes_.find(req.method + " " + req.path); it != routes_.end()) reply = it->second;
    }
    if (!reply) {
      res.status = 404;
      res.set_content("not found", "text/plain");
      return;
    }
    if (reply->delay_before_headers.count() > 0) std::this_thread::sleep_for(reply->delay_before_headers);
    res.status = reply->status;
    for (const auto& [k, v] : reply->headers) res.set_header(k, v);
    // The chunks are joined and sent whole; of the reply's timing fields only the delay before the
    // headers takes effect here.
    std::string body;
    for (const auto& c : reply->chunks) body += c;
    res.set_content(body, reply->content_type.c_str());
  };
  // The catch-all pattern brings unknown paths to the handler too, so they are recorded before
  // getting the 404.
  srv.Get(".*", handle);
  srv.Post(".*", handle);
  srv.Put(".*", handle);
  srv.Delete(".*", handle);

  port_ = srv.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("fake web host: cannot bind 127.0.0.1");
  // Waits for the server to run, so requests made right after construction are accepted.
  thread_ = std::thread([this] { impl_->server.listen_after_bind(); });
  while (!impl_->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeWebHost::~FakeWebHost() {
  impl_->server.stop();
  if (thread_.joinable()) thread_.join();
}

std::string FakeWebHost::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

void FakeWebHost::set(const std::string& method, const std::string& path, ScriptedReply reply) {
  std::lock_guard lock(mutex_);
  routes_.insert_or_assign(method + " " + path, std::move(reply));
}

// Later requests to this route get the 404; clearing an unset route does nothing.
void FakeWebHost::clear(const std::string& method, const std::string& path) {
  std::lock_guard lock(mutex_);
  routes_.erase(method + " " + path);
}

std::vector<RecordedRequest> FakeWebHost::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// Compares the path alone, so requests of different methods come back together, in the order they
// were recorded.
std::vector<RecordedRequest> FakeWebHost::requests_to(const std::string& path) const {
  std::lock_guard lock(mutex_);
  std::vector<RecordedRequest> out;
  for (const auto& r : requests_)
    if (r.path == path) out.push_back(r);
  return out;
}

}  // namespace vennic::test
