// Task pools.
//
// `TaskPool` runs posted jobs on worker threads. It keeps `min_threads`
// workers and starts more, up to `max_threads`, while every worker is busy,
// so that long jobs (a streamed reply can run for minutes) never starve
// short ones; extra workers end after a short idle time. A pool with
// min = max = 1 runs its jobs one after another in posting order.
//
// A job must not throw; one that does ends the process (std::terminate),
// as an escaped exception anywhere would (the dispatcher catches around
// every command handler).
//
// Thread-safety: `post` may be called from any thread. Destroying the pool
// waits for the jobs already posted.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace vennic::state {

class TaskPool {
 public:
  TaskPool(std::size_t min_threads, std::size_t max_threads);
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  void post(std::function<void()> job);

  // Waits until no job is queued or running (tests and shutdown).
  void drain();

  // How many jobs were ever posted; with `drain`, tells a caller draining
  // several pools whether anything new arrived meanwhile.
  [[nodiscard]] std::uint64_t posted();

 private:
  void worker(bool permanent);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> queue_;
  std::size_t min_threads_;
  std::size_t max_threads_;
  std::size_t live_ = 0;
  std::size_t busy_ = 0;
  std::uint64_t posted_ = 0;
  bool stopping_ = false;
};

}  // namespace vennic::state
