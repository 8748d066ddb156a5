/*
 * Implements waits that a cancel can cut short, and hooks that run on cancel, both on top of the
 * token's `std::stop_token`. A process-wide observer, guarded by a mutex, is told of each wait
 * before it starts.
 */
#include "models/cancel.h"

#include <condition_variable>
#include <mutex>

namespace vennic::models {
namespace {

std::mutex g_observer_mutex;
std::shared_ptr<const SleepObserver> g_observer;

// Answers a shared copy, so the observer runs without the lock held and stays alive even if it is
// replaced during the call.
std::shared_ptr<const SleepObserver> sleep_observer() {
  std::lock_guard lock(g_observer_mutex);
  return g_observer;
}

}  // namespace

void set_sleep_observer(SleepObserver observer) {
  auto next = observer ? std::make_shared<const SleepObserver>(std::move(observer)) : nullptr;
  std::lock_guard lock(g_observer_mutex);
  g_observer = std::move(next);
}

bool CancelToken::sleep_for(std::chrono::steady_clock::duration d) const {
  if (const auto observer = sleep_observer()) (*observer)(d);
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock lock(m);
  auto tok = token();
  // Nothing notifies this local condition variable. The predicate is always false, so only a stop
  // request or the timeout ends the wait, not a spurious wake-up.
  cv.wait_for(lock, tok, d, [] { return false; });
  return tok.stop_requested();
}

CancelToken::Hook CancelToken::on_cancel(std::function<void()> fn) const {
  return std::make_unique<std::stop_callback<std::function<void()>>>(token(), std::move(fn));
}

}  // namespace vennic::models
