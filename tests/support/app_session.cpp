/*
 * Runs commands through the runtime's lock gate inside the test process. `start` passes on a call
 * with two callbacks: one fulfils the returned future, the other stores channel messages in
 * `events_` under `mutex_` and wakes `wait_events`. `call` is `start` plus a wait on that future.
 */
#include "app_session.h"

#include <cstdlib>
#include <stdexcept>

#include "app/startup.h"
#include "platform/secret_store.h"

namespace vennic::testing {

class AppSession::NullApp final : public command::AppHandle {
 public:
  void emit(std::string_view, const json::OrderedJson&) override {}
};

AppSession::AppSession(const std::string& data_dir) : app_(std::make_unique<NullApp>()) {
  platform::use_secret_store(platform::make_memory_secret_store());
  ::setenv("VENNIC_DATA_DIR", data_dir.c_str(), 1);
  rt_ = std::make_unique<app::Runtime>(*app_);
  if (auto r = app::setup_app(*rt_, {"vennic"}, nullptr); !r) throw std::runtime_error(r.error());
}

AppSession::~AppSession() {
  // The callbacks use `mutex_` and `events_`, which are declared after `rt_` and would be
  // destroyed before it, so the runtime is drained and ended here first.
  rt_->drain();
  rt_.reset();
}

std::future<Answer> AppSession::start(const std::string& cmd, const nlohmann::json& args) {
  // Shared because both the answer callback and the "not found" path below need the promise.
  auto promise = std::make_shared<std::promise<Answer>>();
  auto fut = promise->get_future();
  command::Call c;
  c.name = cmd;
  c.args = args;
  c.send_on_channel = [this](std::int64_t, const json::OrderedJson& message) {
    // Runs before the lock is taken, so the hook may call `events` without deadlock.
    if (on_channel) on_channel(message);
    std::lock_guard lock(mutex_);
    events_.push_back(nlohmann::json::parse(message.dump()));
    changed_.notify_all();
  };
  c.answer = [promise](bool ok, std::string value) { promise->set_value(Answer{ok, nlohmann::json::parse(value)}); };
  if (!app::lock_gate(*rt_, std::move(c))) promise->set_value(Answer{false, "not found: " + cmd});
  return fut;
}

Answer AppSession::call(const std::string& cmd, const nlohmann::json& args) { return start(cmd, args).get(); }

std::vector<nlohmann::json> AppSession::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

void AppSession::clear_events() {
  std::lock_guard lock(mutex_);
  events_.clear();
}

bool AppSession::wait_events(std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return events_.size() >= n; });
}

void AppSession::drain() { rt_->drain(); }

}  // namespace vennic::testing
