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
// Thread-safety: `post` may be called from any thread. `shutdown` (which
// the destructor calls) stops taking work from other threads, runs every
// job already queued, and the ones those jobs post to this pool, and joins
// the workers; the pool object stays valid throughout, so a job may reach
// it by reference while it goes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <type_traits>

namespace vennic::state {

class TaskPool {
 public:
  TaskPool(std::size_t min_threads, std::size_t max_threads);
  // Shuts the pool down unless that was done.
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // Queues the job. Once `shutdown` began only the pool's own jobs may
  // post: from any other thread the job is refused (false) and destroyed
  // unrun, on the caller's thread (a `run_and_wait` waiter is then answered
  // "the worker stopped").
  bool post(std::function<void()> job);

  // Waits until no job is queued or running (tests and tools).
  void drain();

  // Stops taking work from outside, runs what is queued (and what those
  // jobs post here), then joins every worker. Idempotent; never called from
  // one of this pool's own jobs (it would wait for itself).
  void shutdown();

  // How many jobs were ever posted; with `drain`, tells a caller draining
  // several pools whether anything new arrived meanwhile.
  [[nodiscard]] std::uint64_t posted();

 private:
  struct Worker {
    std::thread thread;
    bool done = false;  // set by the worker as its last act under the mutex
  };

  void worker(Worker& self, bool permanent);
  // Starts a worker; the caller holds the mutex.
  void start_worker(bool permanent);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> queue_;
  std::list<Worker> workers_;  // stable addresses: each thread holds its own entry
  std::size_t min_threads_;
  std::size_t max_threads_;
  std::size_t live_ = 0;
  std::size_t busy_ = 0;
  std::uint64_t posted_ = 0;
  bool stopping_ = false;
};

// A one-shot hand-over of a result between threads: the first `put` wins,
// later ones are dropped. Shared (std::shared_ptr) between the waiter and
// the producer, so a producer that answers after the waiter gave up
// writes into a slot nobody reads instead of a dead frame.
template <class T>
class Handover {
 public:
  void put(T value) {
    std::lock_guard lock(mutex_);
    if (!value_) value_ = std::move(value);
    ready_.notify_all();
  }

  // Blocks until a value was put and takes it.
  [[nodiscard]] T wait() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return value_.has_value(); });
    return std::move(*value_);
  }

  // Blocks until a value was put or `limit` passed; nothing after the limit.
  template <class Rep, class Period>
  [[nodiscard]] std::optional<T> wait_for(std::chrono::duration<Rep, Period> limit) {
    std::unique_lock lock(mutex_);
    if (!ready_.wait_for(lock, limit, [this] { return value_.has_value(); })) return std::nullopt;
    return std::move(value_);
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::optional<T> value_;
};

// Runs `job` on `pool` and blocks the calling thread until its result is
// there: the one way a task of another pool hands long blocking work (card
// imports, the device-owner check) to the blocking pool and waits for it.
// The waiter always gets an answer: a job that throws answers
// `failed(what)`, and one dropped without running (its pool going away)
// answers `failed("the worker stopped")`. `failed` takes a
// std::string_view and returns the job's result type.
template <class Job, class Failed>
[[nodiscard]] std::invoke_result_t<Job&> run_and_wait(TaskPool& pool, Job job, Failed failed) {
  using Result = std::invoke_result_t<Job&>;
  auto slot = std::make_shared<Handover<Result>>();
  struct Guard {
    std::shared_ptr<Handover<Result>> slot;
    Failed failed;
    ~Guard() { slot->put(failed("the worker stopped")); }  // a no-op once the job answered
  };
  // Built in place: a temporary Guard would answer "stopped" at once.
  auto guard = std::shared_ptr<Guard>(new Guard{slot, std::move(failed)});
  pool.post([guard, job = std::move(job)]() mutable {
    try {
      guard->slot->put(job());
    } catch (const std::exception& e) {
      guard->slot->put(guard->failed(e.what()));
    } catch (...) {
      guard->slot->put(guard->failed("unknown failure"));
    }
  });
  guard.reset();
  return slot->wait();
}

}  // namespace vennic::state
