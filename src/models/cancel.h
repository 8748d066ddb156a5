// Cancellation tokens.
//
// A token is a handle on one shared cancelled state: copies share it, and
// cancelling is permanent. Work that waits (a sleep between retries, a
// network transfer) must wake at once when its token is cancelled: use
// `sleep_for`, or `on_cancel` to hook a wake-up into another event loop.
//
// Thread-safety: every member may be called from any thread.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>

namespace vennic::models {

class CancelToken {
 public:
  CancelToken() = default;

  void cancel() { source_.request_stop(); }
  [[nodiscard]] bool cancelled() const { return source_.stop_requested(); }
  [[nodiscard]] std::stop_token token() const { return source_.get_token(); }

  // Sleeps up to `d`; answers true when the token was (or became) cancelled,
  // in which case it returns at once.
  bool sleep_for(std::chrono::steady_clock::duration d) const;

  // Runs `fn` once when the token is cancelled (at once, on this thread, if
  // it already is). The callback is unhooked when the returned object dies;
  // keep it alive for as long as the wake-up is wanted.
  using Hook = std::unique_ptr<std::stop_callback<std::function<void()>>>;
  [[nodiscard]] Hook on_cancel(std::function<void()> fn) const;

  // Same shared state.
  [[nodiscard]] bool same_as(const CancelToken& other) const { return source_ == other.source_; }

 private:
  std::stop_source source_;
};

// For tests: `observer` is called on the waiting thread each time a
// `sleep_for` begins, with its length, just before it waits; a cancel that
// comes after the call still ends that wait. Lets a test act once a run
// has reached its wait, instead of sleeping itself. Empty: none.
using SleepObserver = std::function<void(std::chrono::steady_clock::duration)>;
void set_sleep_observer(SleepObserver observer);

}  // namespace vennic::models
