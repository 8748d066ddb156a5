/*
 * Runs HTTP requests over libcurl, one multi handle and one easy handle per request.
 * HttpClient::send starts a Transfer, waits for the final response headers and hands the Transfer
 * to a Response, through which the caller pulls the body. The waiting is done in pump, on the
 * caller's thread: curl's callbacks fill the pending body and the header fields there, and pump
 * looks at them between rounds. A cancellation from another thread only wakes the poll; pump then
 * notices it and reports it. HttpClient::create must have succeeded first, since it initialises
 * curl globally.
 */
#include "net/http.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <utility>

#include <curl/curl.h>

#include "models/handle.h"
#include "models/try.h"
#include "models/utf8.h"

namespace vennic::net {

namespace {

using Clock = std::chrono::steady_clock;

// Shared by curl's own limit and the count in on_header, which must agree on which redirect is the
// last one followed. It is a long because curl_easy_setopt expects that type.
constexpr long kMaxRedirects = 10;
// Upper bound of one idle wait; a cancellation or data wakes it earlier.
constexpr int kPollMillis = 1000;

Failure transport(std::string message) { return Failure{Failure::Kind::Transport, std::move(message)}; }
Failure cancelled_failure() { return Failure{Failure::Kind::Cancelled, {}}; }

bool is_follow_status(long code) { return code == 301 || code == 302 || code == 303 || code == 307 || code == 308; }

// CR or LF would end the header line early and start another one; NUL would cut the text when it
// is passed as a C string. The explicit length 3 keeps the NUL in the searched set, as the literal
// alone would end before it.
bool header_value_ok(std::string_view v) {
  return v.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// Accepts only bytes 0x21 to 0x7e without the colon, so spaces, control characters and non-ASCII
// bytes are refused, as is an empty name.
bool header_name_ok(std::string_view n) {
  if (n.empty()) return false;
  for (unsigned char c : n)
    if (c <= 0x20 || c >= 0x7f || c == ':') return false;
  return true;
}

// The reason phrase of a trimmed status line ("HTTP/1.1 502 Bad Gateway"),
// lossy UTF-8: servers may send any bytes there.
std::string reason_of(std::string_view status_line) {
  // In "HTTP/1.1 502 Bad Gateway" the spaces at 8 and 12 frame the code, and the phrase starts at
  // 13. A line such as "HTTP/2 200" has no second space and gives an empty reason.
  const std::size_t code = status_line.find(' ');
  if (code == std::string_view::npos) return {};
  const std::size_t reason = status_line.find(' ', code + 1);
  if (reason == std::string_view::npos) return {};
  return std::string(utf8::trim(utf8::lossy(status_line.substr(reason + 1))));
}

bool has_header(const std::vector<Header>& headers, std::string_view name) {
  const std::string want = utf8::ascii_lower(name);
  for (const auto& h : headers)
    if (utf8::ascii_lower(h.name) == want) return true;
  return false;
}

}  // namespace

// Folds many curl codes into a few causes for the user. A code without an entry answers nullopt,
// which lets describe fall back to curl's own text.
std::optional<std::string_view> common_cause(int curl_code) {
  switch (static_cast<CURLcode>(curl_code)) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return kCauseHostNotFound;
    case CURLE_COULDNT_CONNECT: return kCauseNoAnswer;
    case CURLE_OPERATION_TIMEDOUT: return kCauseTimedOut;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_USE_SSL_FAILED: return kCauseTls;
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR: return kCauseDropped;
    default: return std::nullopt;
  }
}

// One request on its own multi handle. Owned by `Response` once the
// headers are in; before that by `HttpClient::send`.
class Transfer {
 public:
  Transfer() : multi_(curl_multi_init()), easy_(curl_easy_init()) { errbuf_[0] = '\0'; }

  ~Transfer() {
    // The hook first: it may be calling curl_multi_wakeup on another
    // thread, and its destructor waits for that call to return.
    hook_.reset();
    // curl wants an easy handle taken off its multi handle before either is cleaned up. attached_
    // tells whether start got far enough to add it.
    if (multi_ && easy_ && attached_) curl_multi_remove_handle(multi_.get(), easy_.get());
    // The handles go here, while the members their callbacks and error
    // buffer point at (the body, the headers, errbuf_) still live: the
    // easy handle, the multi handle, then the header list it points at.
    easy_.reset();
    multi_.reset();
    header_list_.reset();
  }

  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // Prepares the request and queues it; no bytes move until pump runs. `limit` covers the whole
  // transfer, body included, so time the caller spends between chunks counts as well. The request
  // need not outlive this call, because curl copies the URL, the header lines and the body.
  std::expected<void, Failure> start(const Request& req, std::chrono::seconds limit,
                                     const models::CancelToken* cancel) {
    if (!easy_ || !multi_) return std::unexpected(transport("curl could not be initialised"));
    for (const auto& h : req.headers) {
      if (!header_name_ok(h.name) || !header_value_ok(h.value))
        return std::unexpected(transport("invalid header value"));
    }

    std::vector<std::string> lines;
    // curl reads "Name: " without a value as an order to drop the header, so an empty value is
    // written as "Name;", which curl sends as "Name:".
    for (const auto& h : req.headers) lines.push_back(h.value.empty() ? h.name + ";" : h.name + ": " + h.value);
    // curl adds these on its own unless told not to; an empty value
    // ("Name:") removes curl's header.
    if (!has_header(req.headers, "Accept")) lines.emplace_back("Accept:");
    if (!has_header(req.headers, "Expect")) lines.emplace_back("Expect:");
    if (req.body && !has_header(req.headers, "Content-Type")) lines.emplace_back("Content-Type:");
    for (const auto& line : lines) {
      // The append copies the line. On failure the list built so far is untouched and still owned
      // by header_list_.
      curl_slist* head = curl_slist_append(header_list_.get(), line.c_str());
      if (head == nullptr) return std::unexpected(transport("out of memory"));
      if (!header_list_) header_list_.reset(head);  // a later append answers the same head
    }

    bool ok = true;
    // The first refused option clears ok, and the short circuit then skips the remaining ones; the
    // result is tested once after all of them. curl_easy_setopt is variadic, so integers must be
    // passed in the exact type curl reads, hence 1L and not 1.
    auto set = [&](CURLoption opt, auto value) { ok = ok && curl_easy_setopt(easy_.get(), opt, value) == CURLE_OK; };
    set(CURLOPT_URL, req.url.c_str());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, kMaxRedirects);
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_NOPROGRESS, 1L);
    set(CURLOPT_TIMEOUT_MS, static_cast<long>(std::chrono::milliseconds(limit).count()));
    set(CURLOPT_ERRORBUFFER, errbuf_.data());
    set(CURLOPT_HTTPHEADER, header_list_.get());
    set(CURLOPT_WRITEFUNCTION, &Transfer::on_body);
    set(CURLOPT_WRITEDATA, static_cast<void*>(this));
    set(CURLOPT_HEADERFUNCTION, &Transfer::on_header);
    set(CURLOPT_HEADERDATA, static_cast<void*>(this));
    if (req.method == "POST") {
      // The size must be set before CURLOPT_COPYPOSTFIELDS, which copies that many bytes at once;
      // this also keeps NUL bytes in the body. empty_ is a const member so that both branches are
      // the same kind of lvalue and the reference binds without a copy.
      const std::string& body = req.body ? *req.body : empty_;
      set(CURLOPT_POST, 1L);
      set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
      set(CURLOPT_COPYPOSTFIELDS, body.c_str());
    } else if (req.method == "GET") {
      set(CURLOPT_HTTPGET, 1L);
    } else {
      return std::unexpected(transport("unsupported method " + req.method));
    }
    if (!ok) return std::unexpected(transport("curl refused an option"));

    if (cancel != nullptr) {
      // The token is copied because pump looks at it for as long as the response is read, beyond
      // the call that passed it in.
      cancel_ = *cancel;
      CURLM* multi = multi_.get();
      // The hook captures the bare multi handle, so it must be gone before multi_ is cleaned up;
      // the destructor keeps that order.
      hook_ = cancel_->on_cancel([multi] { curl_multi_wakeup(multi); });
    }
    if (curl_multi_add_handle(multi_.get(), easy_.get()) != CURLM_OK)
      return std::unexpected(transport("curl refused the request"));
    attached_ = true;
    return {};
  }

  // Drives the transfer until `ready()` holds, `until` has passed or it is
  // over. A cancellation is looked at before anything else on every round.
  template <class Ready>
  std::expected<void, Failure> pump(Ready ready, Clock::time_point until = Clock::time_point::max()) {
    for (;;) {
      if (cancel_ && cancel_->cancelled()) return std::unexpected(cancelled_failure());
      // Tested before finished_, so body bytes that arrived ahead of a failure are handed out
      // first and the error follows on a later call.
      if (ready()) return {};
      const auto now = Clock::now();
      if (now >= until) return {};
      if (finished_) {
        if (result_ != CURLE_OK) return std::unexpected(transport(describe(result_)));
        return {};
      }
      int running = 0;
      CURLMcode mc = curl_multi_perform(multi_.get(), &running);
      if (mc != CURLM_OK) return std::unexpected(transport(curl_multi_strerror(mc)));
      int left = 0;
      // The completion message is the only place where the transfer's result appears;
      // curl_multi_perform itself reports just handle errors.
      while (CURLMsg* msg = curl_multi_info_read(multi_.get(), &left)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy_.get()) {
          finished_ = true;
          result_ = msg->data.result;
          // A transfer that ends well without a kept header block still releases wait_headers,
          // which then asks curl for the status.
          if (result_ == CURLE_OK) headers_done_ = true;
        }
      }
      // Goes back to the top instead of returning, so that the cancellation check comes before the
      // new data is reported. It also avoids polling for a transfer that is over.
      if (ready() || finished_) continue;
      int wait = kPollMillis;
      if (until != Clock::time_point::max()) {
        // Rounded up, so 0.3 ms left waits 1 ms rather than 0, which would spin. With 2500 ms left
        // the clamp gives 1000 and the loop comes round again.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
        wait = static_cast<int>(std::clamp<long long>(left, 0, kPollMillis));
      }
      // A wakeup sent before this call is remembered by curl and makes the poll return at once, so
      // a cancellation between the check above and here is not slept through.
      mc = curl_multi_poll(multi_.get(), nullptr, 0, wait, nullptr);
      if (mc != CURLM_OK) return std::unexpected(transport(curl_multi_strerror(mc)));
    }
  }

  std::expected<void, Failure> wait_headers() {
    VTRY_VOID(pump([this] { return headers_done_; }));
    if (!headers_done_) return std::unexpected(transport(describe(result_)));
    if (status_ == 0) curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status_);
    return {};
  }

  // Three successful outcomes: text is new body data, an empty string means `until` passed with
  // nothing new, and nullopt means the body is over. Without a deadline the empty string does not
  // occur.
  std::expected<std::optional<std::string>, Failure> next_chunk(Clock::time_point until = Clock::time_point::max()) {
    VTRY_VOID(pump([this] { return !pending_.empty(); }, until));
    if (pending_.empty() && !finished_) return std::optional<std::string>(std::string());
    if (pending_.empty()) return std::optional<std::string>{};
    // Hands over all that has piled up, so one chunk may join several curl writes and its borders
    // carry no meaning. The clear puts the moved-from string back into a known state.
    std::string out = std::move(pending_);
    pending_.clear();
    return std::optional<std::string>(std::move(out));
  }

  // Collects what is left of the body, beginning with bytes that came in along with the headers.
  // Chunks taken earlier are not included, and on a failure the text gathered so far is dropped.
  std::expected<std::string, Failure> read_all() {
    std::string out = std::move(pending_);
    pending_.clear();
    for (;;) {
      VTRY(chunk, next_chunk());
      if (!chunk) return out;
      // Tested before appending, so a chunk that would pass the limit is never added.
      if (out.size() + chunk->size() > Response::kMaxWholeBody)
        return std::unexpected(transport("response body too large"));
      out += *chunk;
    }
  }

  [[nodiscard]] long status() const { return status_; }
  [[nodiscard]] const std::string& reason() const { return reason_; }

  [[nodiscard]] std::optional<std::string> header(std::string_view name) const {
    const std::string want = utf8::ascii_lower(name);
    for (const auto& h : response_headers_)
      if (utf8::ascii_lower(h.name) == want) return h.value;
    return std::nullopt;
  }

 private:
  // Any return value other than the full byte count would make curl abort the transfer.
  static size_t on_body(char* data, size_t size, size_t n, void* self) {
    auto* t = static_cast<Transfer*>(self);
    t->pending_.append(data, size * n);
    return size * n;
  }

  // One header line per call, status lines included; a blank line ends a
  // header block. Blocks of interim (1xx) and followed (3xx with Location)
  // responses are passed over.
  static size_t on_header(char* data, size_t size, size_t n, void* self) {
    auto* t = static_cast<Transfer*>(self);
    const std::string_view line(data, size * n);
    const std::string_view text = utf8::trim(line);
    // A status line opens a new block, so headers from the previous response in a redirect chain
    // do not leak into this one.
    if (text.starts_with("HTTP/")) {
      t->block_.clear();
      t->block_reason_ = reason_of(text);
      return size * n;
    }
    if (text.empty()) {
      long code = 0;
      curl_easy_getinfo(t->easy_.get(), CURLINFO_RESPONSE_CODE, &code);
      bool has_location = false;
      for (const auto& h : t->block_)
        if (utf8::ascii_lower(h.name) == "location") has_location = true;
      const bool interim = code >= 100 && code < 200;
      // A redirect status without Location is the answer itself. With redirects_ at 9 the tenth
      // redirect is still passed over; at 10 the next one is kept as the final response.
      const bool followed = is_follow_status(code) && has_location && t->redirects_ < kMaxRedirects;
      if (followed) ++t->redirects_;
      // Only the first final block is kept. Trailers after a chunked body come through this
      // callback too and must not replace the headers.
      if (!interim && !followed && !t->headers_done_) {
        t->headers_done_ = true;
        t->status_ = code;
        t->response_headers_ = std::move(t->block_);
        t->reason_ = std::move(t->block_reason_);
      }
      t->block_.clear();
      return size * n;
    }
    const auto colon = text.find(':');
    if (colon != std::string_view::npos)
      t->block_.push_back(Header{std::string(text.substr(0, colon)), std::string(utf8::trim(text.substr(colon + 1)))});
    return size * n;
  }

  // Goes from the most useful text to the least: the shared cause, then the detail curl wrote to
  // errbuf_, then the generic text of the code.
  std::string describe(CURLcode code) const {
    if (auto cause = common_cause(code)) return std::string(*cause);
    if (errbuf_[0] != '\0') return std::string(errbuf_.data());
    return curl_easy_strerror(code);
  }

  models::Owned<curl_slist, curl_slist_free_all> header_list_;
  models::Owned<CURLM, curl_multi_cleanup> multi_;
  models::Owned<CURL, curl_easy_cleanup> easy_;
  bool attached_ = false;
  std::array<char, CURL_ERROR_SIZE> errbuf_{};
  std::optional<models::CancelToken> cancel_;
  models::CancelToken::Hook hook_;
  // Body bytes received but not yet handed out; on_body appends and next_chunk or read_all empties
  // it.
  std::string pending_;
  bool headers_done_ = false;
  bool finished_ = false;
  CURLcode result_ = CURLE_OK;
  long status_ = 0;
  long redirects_ = 0;
  // Headers of the block now being received; on_header moves them to response_headers_ once the
  // block proves to be the final one.
  std::vector<Header> block_;
  std::string block_reason_;
  std::vector<Header> response_headers_;
  std::string reason_;
  const std::string empty_;
};

Response::Response(std::unique_ptr<Transfer> t) : t_(std::move(t)) {}
// Defaulted here and not in the class because destroying the unique_ptr needs the complete
// Transfer. A moved-from Response holds null, so its other methods must not be called.
Response::~Response() = default;
Response::Response(Response&&) noexcept = default;
Response& Response::operator=(Response&&) noexcept = default;

long Response::status() const { return t_->status(); }

const std::string& Response::reason() const { return t_->reason(); }

std::optional<std::string> Response::header(std::string_view name) const { return t_->header(name); }

std::expected<std::optional<std::string>, Failure> Response::next_chunk() { return t_->next_chunk(); }

std::expected<std::optional<std::string>, Failure> Response::next_chunk_until(Clock::time_point until) {
  return t_->next_chunk(until);
}

std::expected<std::string, Failure> Response::read_all() { return t_->read_all(); }

// curl's global setup runs once per process even when clients are created from several threads.
// Its result is kept, so after a failure later calls report the same error.
std::expected<std::shared_ptr<HttpClient>, std::string> HttpClient::create(std::chrono::seconds limit) {
  static std::once_flag once;
  static CURLcode init_result = CURLE_OK;
  std::call_once(once, [] { init_result = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (init_result != CURLE_OK) return std::unexpected(std::string(curl_easy_strerror(init_result)));
  return std::make_shared<HttpClient>(limit);
}

// Returns as soon as the final headers are in; the body is still to be read. An HTTP error status
// such as 404 is a Response, not a Failure. `cancel` may be null, which makes the request
// impossible to cancel. On an early return the unique_ptr tears the transfer down.
std::expected<Response, Failure> HttpClient::send(const Request& request, const models::CancelToken* cancel) const {
  if (cancel != nullptr && cancel->cancelled()) return std::unexpected(cancelled_failure());
  auto t = std::make_unique<Transfer>();
  VTRY_VOID(t->start(request, limit_, cancel));
  VTRY_VOID(t->wait_headers());
  return Response(std::move(t));
}

}  // namespace vennic::net
