// The creator's one path to the model: the text model, the preamble every
// model command runs (database, settings, key), the cancellable request and
// the lenient reading of the answer as one of the creator records.
//
// Cancellation: a `RequestScope` registers a fresh token under a key of its
// own (state::kCreatorCancelPrefix + a serial) before the preamble starts,
// so a stop pressed while the settings or the key are still being read ends
// the command too. `cancel_creator` and the app lock cancel every creator
// request that runs (two overlapping wizard requests included); each scope
// removes only its own entry when it ends, on every outcome.
//
// Thread-safety: any number of requests may run at once; they share the
// registry (its own mutex) and the HTTP client.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "creator/records.h"
#include "models/utf8.h"
#include "nanogpt/nanogpt.h"
#include "settings/settings.h"
#include "state/app_state.h"

namespace vennic::creator {

inline constexpr std::string_view kDefaultTextModel = "deepseek/deepseek-v4.1-flash-1017";
// Placeholders: the reader's reason, the start of the trimmed answer.
inline constexpr std::string_view kParseErrorTemplate = "Не удалось разобрать ответ ИИ: {}. Фрагмент ответа: {}";
inline constexpr std::size_t kSnippetLength = 220;

// One refusal for every creator command that would make an adult-content
// character younger than 18.
inline constexpr std::string_view kAdultOnly = "Персонаж для взрослого контента должен быть не младше 18 лет.";
inline constexpr std::uint32_t kAdultAge = 18;

// The settings' chat model trimmed, else the translation model trimmed,
// else kDefaultTextModel. Never empty.
[[nodiscard]] std::string text_model(const settings::Settings& s);

// The answer read as T: from its first "{" to its last "}" when both exist
// in that order, else whole; nothing but white space may follow the value.
// The error is kParseErrorTemplate with the first 220 scalar values of the
// trimmed answer.
template <class T>
[[nodiscard]] std::expected<T, std::string> parse_json(std::string_view answer);

// A registration of one creator request, removed when the scope ends.
class RequestScope {
 public:
  explicit RequestScope(state::AppState& st);
  ~RequestScope();
  RequestScope(const RequestScope&) = delete;
  RequestScope& operator=(const RequestScope&) = delete;

  [[nodiscard]] const state::CancelToken& token() const { return token_; }
  [[nodiscard]] bool cancelled() const { return token_.cancelled(); }

 private:
  state::AppState& st_;
  std::string key_;
  state::CancelToken token_;
};

struct Preamble {
  settings::Settings settings;
  std::string key;
};

// Opens the database, reads the settings, closes it, reads the API key.
// A stop that struck meanwhile answers nanogpt::kCancelled.
[[nodiscard]] std::expected<Preamble, std::string> run_preamble(const state::AppState& st, const RequestScope& scope);

// Test hook: runs inside run_preamble after the database work and before
// the key is read (a test stops the request there). Null: nothing.
void set_preamble_hook(std::function<void()> hook);

// The answer text of one text-model request (system then user message).
[[nodiscard]] std::expected<std::string, std::string> ask_text_model(const state::AppState& st, const Preamble& pre,
                                                                     std::string_view system, std::string_view user,
                                                                     double temperature, std::uint32_t max_tokens,
                                                                     const RequestScope& scope);

// ask_text_model, then parse_json<T> of its answer.
template <class T>
[[nodiscard]] std::expected<T, std::string> generate_json(const state::AppState& st, const Preamble& pre,
                                                          std::string_view system, std::string_view user,
                                                          double temperature, std::uint32_t max_tokens,
                                                          const RequestScope& scope) {
  auto answer = ask_text_model(st, pre, system, user, temperature, max_tokens, scope);
  if (!answer) return std::unexpected(std::move(answer.error()));
  return parse_json<T>(*answer);
}

// Cancels every running creator request.
void cancel_creator(state::AppState& st);

// --- parse_json --------------------------------------------------------------

// The candidate stretch of a trimmed answer (see parse_json).
[[nodiscard]] std::string_view json_candidate(std::string_view trimmed);
[[nodiscard]] std::string parse_error(std::string_view reason, std::string_view trimmed);

template <class T>
std::expected<T, std::string> parse_json(std::string_view answer) {
  const std::string_view trimmed = utf8::trim(answer);
  auto r = read_record_text<T>(json_candidate(trimmed));
  if (!r) return std::unexpected(parse_error(r.error(), trimmed));
  return r;
}

}  // namespace vennic::creator
