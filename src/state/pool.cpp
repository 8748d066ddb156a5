#include "state/pool.h"

#include <chrono>

namespace vennic::state {
namespace {

// The pool whose worker runs on this thread: its jobs may still post to it
// while it shuts down.
thread_local const TaskPool* t_own_pool = nullptr;

}  // namespace

TaskPool::TaskPool(std::size_t min_threads, std::size_t max_threads)
    : min_threads_(min_threads == 0 ? 1 : min_threads),
      max_threads_(max_threads < min_threads_ ? min_threads_ : max_threads) {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < min_threads_; ++i) start_worker(true);
}

TaskPool::~TaskPool() { shutdown(); }

void TaskPool::start_worker(bool permanent) {
  // Extra workers that ended are joined here, so the list stays as short as
  // the pool is wide. Joining under the mutex is safe: a worker marks
  // itself done as its last act under the mutex and takes it no more.
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (it->done) {
      it->thread.join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
  ++live_;
  Worker& w = workers_.emplace_back();
  w.thread = std::thread([this, &w, permanent] { worker(w, permanent); });
}

void TaskPool::shutdown() {
  std::list<Worker> ended;
  {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    wake_.notify_all();
    idle_.wait(lock, [this] { return live_ == 0; });
    ended.swap(workers_);
  }
  for (auto& w : ended) w.thread.join();
}

bool TaskPool::post(std::function<void()> job) {
  std::lock_guard lock(mutex_);
  // A refused job is destroyed after the lock guard (parameters outlive the
  // function's locals), so its captures never run under the pool's mutex.
  if (stopping_ && t_own_pool != this) return false;
  queue_.push_back(std::move(job));
  ++posted_;
  if (busy_ + queue_.size() > live_ && live_ < max_threads_) start_worker(false);
  wake_.notify_one();
  return true;
}

void TaskPool::drain() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return queue_.empty() && busy_ == 0; });
}

std::uint64_t TaskPool::posted() {
  std::lock_guard lock(mutex_);
  return posted_;
}

void TaskPool::worker(Worker& self, bool permanent) {
  t_own_pool = this;
  std::unique_lock lock(mutex_);
  for (;;) {
    if (permanent) {
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    } else if (!wake_.wait_for(lock, std::chrono::seconds(10), [this] { return stopping_ || !queue_.empty(); })) {
      break;  // idle extra worker
    }
    if (queue_.empty()) break;  // stopping with nothing left
    {
      auto job = std::move(queue_.front());
      queue_.pop_front();
      ++busy_;
      lock.unlock();
      job();
      // The job and its captures go here, without the mutex: a capture's
      // destructor may post to this pool.
    }
    lock.lock();
    --busy_;
    if (queue_.empty() && busy_ == 0) idle_.notify_all();
  }
  --live_;
  self.done = true;
  idle_.notify_all();  // under the lock: shutdown waits for live_ == 0
}

}  // namespace vennic::state
