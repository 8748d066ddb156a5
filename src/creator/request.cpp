/*
 * Carries one creator request from the stored settings to the model's answer text. The caller
 * makes a RequestScope, gives it to run_preamble to obtain settings and key, then passes both
 * results to ask_text_model; the scope must exist throughout, since its token is what the steps
 * poll for a stop. Two small helpers cut the JSON out of an answer and word the parse error. The
 * shared state here is a serial counter and a hook guarded by its mutex.
 */
#include "creator/request.h"

#include <mutex>

#include "db/db.h"

namespace vennic::creator {
namespace {

std::atomic<std::uint64_t> g_serial{0};

std::mutex g_hook_mutex;
std::function<void()> g_preamble_hook;

// The hook is copied under the lock and called after the lock is released, so a hook that calls
// set_preamble_hook does not deadlock on the non-recursive mutex.
void run_hook() {
  std::function<void()> hook;
  {
    std::lock_guard lock(g_hook_mutex);
    hook = g_preamble_hook;
  }
  if (hook) hook();
}

}  // namespace

std::string text_model(const settings::Settings& s) {
  if (auto m = utf8::trim(s.chat_model); !m.empty()) return std::string(m);
  if (auto m = utf8::trim(s.translation_model); !m.empty()) return std::string(m);
  return std::string(kDefaultTextModel);
}

std::string_view json_candidate(std::string_view trimmed) {
  const auto open = trimmed.find('{');
  const auto close = trimmed.rfind('}');
  // For `x {"a":1} y` open is 2 and close is 8, so 7 characters are returned. For `} {` close lies
  // before open and the whole text goes to the parser, which then supplies the error.
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return trimmed;
  return trimmed.substr(open, close - open + 1);
}

std::string parse_error(std::string_view reason, std::string_view trimmed) {
  // The parser's reason quotes the bytes it stopped at, which can be half
  // of a character; the text must stay valid UTF-8.
  return fmt::format(fmt::runtime(kParseErrorTemplate), utf8::lossy(reason),
                     utf8::lossy(utf8::take(trimmed, kSnippetLength)));
}

RequestScope::RequestScope(state::AppState& st)
    : st_(st),
      key_(fmt::format("{}{}", state::kCreatorCancelPrefix, g_serial.fetch_add(1) + 1)),
      token_(st.register_cancel(key_)) {}

RequestScope::~RequestScope() { st_.clear_cancel(key_, token_); }

void set_preamble_hook(std::function<void()> hook) {
  std::lock_guard lock(g_hook_mutex);
  g_preamble_hook = std::move(hook);
}

std::expected<Preamble, std::string> run_preamble(const state::AppState& st, const RequestScope& scope) {
  const auto cancelled = [] { return std::unexpected(std::string(nanogpt::kCancelled)); };
  Preamble pre;
  {
    // The enclosing braces destroy the connection before the hook and the key read, so neither
    // runs with the database open.
    auto conn = db::open(st.data_paths.db_path);
    if (!conn) return std::unexpected(std::move(conn.error()));
    pre.settings = settings::load(*conn);
  }
  run_hook();
  if (scope.cancelled()) return cancelled();
  auto key = settings::get_api_key();
  if (!key) return std::unexpected(std::move(key.error()));
  // A stop may arrive during the key read, so the token is polled again; a key error is tested
  // first and wins over the stop.
  if (scope.cancelled()) return cancelled();
  pre.key = std::move(*key);
  return pre;
}

std::expected<std::string, std::string> ask_text_model(const state::AppState& st, const Preamble& pre,
                                                       std::string_view system, std::string_view user,
                                                       double temperature, std::uint32_t max_tokens,
                                                       const RequestScope& scope) {
  const std::vector<nanogpt::ApiMessage> messages = {nanogpt::ApiMessage::make("system", system),
                                                     nanogpt::ApiMessage::make("user", user)};
  if (scope.cancelled()) return std::unexpected(std::string(nanogpt::kCancelled));
  return nanogpt::complete_cancellable(*st.client, nanogpt::base_url(pre.settings.base_url), pre.key,
                                       text_model(pre.settings), messages, temperature, max_tokens, scope.token());
}

void cancel_creator(state::AppState& st) { st.cancel_prefix(state::kCreatorCancelPrefix); }

}  // namespace vennic::creator
