// The one HTTP client of the back end.
//
// Built once at start-up and shared by every task. Its only setting of its
// own is the whole-request time limit (from the start of a request until its
// body has been read to the end, streamed bodies included).
//
// Thread-safety: safe for concurrent use; never rebuilt.
#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <string>

namespace vennic::net {

class HttpClient {
 public:
  // Initialises libcurl for the process once; the error is curl's text.
  [[nodiscard]] static std::expected<std::shared_ptr<HttpClient>, std::string> create(
      std::chrono::seconds whole_request_limit);

  [[nodiscard]] std::chrono::seconds whole_request_limit() const { return limit_; }

  explicit HttpClient(std::chrono::seconds limit) : limit_(limit) {}

 private:
  std::chrono::seconds limit_;
};

}  // namespace vennic::net
