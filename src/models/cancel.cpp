#include "models/cancel.h"

#include <condition_variable>
#include <mutex>

namespace vennic::models {

bool CancelToken::sleep_for(std::chrono::steady_clock::duration d) const {
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock lock(m);
  auto tok = token();
  cv.wait_for(lock, tok, d, [] { return false; });
  return tok.stop_requested();
}

CancelToken::Hook CancelToken::on_cancel(std::function<void()> fn) const {
  return std::make_unique<std::stop_callback<std::function<void()>>>(token(), std::move(fn));
}

}  // namespace vennic::models
