#include "net/http.h"

#include <mutex>

#include <curl/curl.h>

namespace vennic::net {

std::expected<std::shared_ptr<HttpClient>, std::string> HttpClient::create(std::chrono::seconds limit) {
  static std::once_flag once;
  static CURLcode init_result = CURLE_OK;
  std::call_once(once, [] { init_result = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (init_result != CURLE_OK) return std::unexpected(std::string(curl_easy_strerror(init_result)));
  return std::make_shared<HttpClient>(limit);
}

}  // namespace vennic::net
