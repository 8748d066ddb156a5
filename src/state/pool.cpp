#include "state/pool.h"

#include <chrono>

namespace vennic::state {

TaskPool::TaskPool(std::size_t min_threads, std::size_t max_threads)
    : min_threads_(min_threads == 0 ? 1 : min_threads),
      max_threads_(max_threads < min_threads_ ? min_threads_ : max_threads) {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < min_threads_; ++i) {
    ++live_;
    std::thread([this] { worker(true); }).detach();
  }
}

TaskPool::~TaskPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return live_ == 0; });
}

void TaskPool::post(std::function<void()> job) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(job));
  ++posted_;
  if (busy_ + queue_.size() > live_ && live_ < max_threads_) {
    ++live_;
    std::thread([this] { worker(false); }).detach();
  }
  wake_.notify_one();
}

void TaskPool::drain() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return queue_.empty() && busy_ == 0; });
}

std::uint64_t TaskPool::posted() {
  std::lock_guard lock(mutex_);
  return posted_;
}

void TaskPool::worker(bool permanent) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (permanent) {
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    } else if (!wake_.wait_for(lock, std::chrono::seconds(10), [this] { return stopping_ || !queue_.empty(); })) {
      break;  // idle extra worker
    }
    if (queue_.empty()) break;  // stopping with nothing left
    auto job = std::move(queue_.front());
    queue_.pop_front();
    ++busy_;
    lock.unlock();
    job();
    lock.lock();
    --busy_;
    if (queue_.empty() && busy_ == 0) idle_.notify_all();
  }
  --live_;
  idle_.notify_all();  // under the lock: the destructor waits for live_ == 0
}

}  // namespace vennic::state
