// The real command machinery inside the test process: setup over a data
// directory, the lock gate and the dispatcher, with an in-memory secret
// store. Unlike vennic-invoke it can run a call while another is still
// streaming (a stop sent mid-reply) and it sees channel messages the moment
// the dispatcher hands them out (latency measurements).
//
// Thread-safety: `call` and `start` may be used from any thread; channel
// messages are collected under a lock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/dispatch.h"

namespace vennic::testing {

struct Answer {
  bool ok = false;
  nlohmann::json value;
};

class AppSession {
 public:
  // Sets VENNIC_DATA_DIR to `data_dir` and runs the real setup.
  explicit AppSession(const std::string& data_dir);
  ~AppSession();

  // Runs one call and waits for its answer.
  Answer call(const std::string& cmd, const nlohmann::json& args = nlohmann::json::object());
  // Starts one call; its channel messages are collected by `events`.
  std::future<Answer> start(const std::string& cmd, const nlohmann::json& args);

  // The channel messages so far, in the order they were sent.
  [[nodiscard]] std::vector<nlohmann::json> events() const;
  void clear_events();
  // Waits until at least `n` channel messages arrived; false on timeout.
  bool wait_events(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

  // Called on the dispatcher's thread for every channel message, before it
  // is collected (benchmarks time it).
  std::function<void(const json::OrderedJson&)> on_channel;

  // Waits for every queued command and detached task (memory refresh).
  void drain();

 private:
  class NullApp;
  std::unique_ptr<NullApp> app_;
  std::unique_ptr<app::Runtime> rt_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<nlohmann::json> events_;
};

}  // namespace vennic::testing
