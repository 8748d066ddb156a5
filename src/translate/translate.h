// Machine translation of one character card into one language.
//
// A run never changes the card: every translated text is stored as a
// `translations` row keyed by its segment path and laid over the card view
// wherever the card is shown or used. A whole-card run translates the
// card's name alone with a short prompt, then the other texts in batches of
// up to six numbered segments (three attempts per batch), then each segment
// its batch did not bring back intact on its own. Macros ({{user}}, <char>,
// <bot>, <user>) travel as numbered placeholders and a translation that
// loses one is not taken. Every run overwrites the rows it writes, hand-made
// ones included; rows of other paths stay.
//
// Cancellation: the run registers its token under
// state::translation_cancel_key(id);
// `cancel_translate` cancels it, an in-flight request and a retry wait end
// at once, and the run answers "Перевод отменён". The registration is
// cleared on every way out by `CancelGuard`.
//
// Thread-safety: a run is one task; its requests are strictly sequential.
// `cancel_translate` may be called from any thread.
#pragma once

#include <chrono>

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "command/command.h"
#include "card/card.h"
#include "state/app_state.h"

namespace vennic::app {
class CommandTable;
}

namespace vennic::translate {

inline constexpr std::string_view kProgressEvent = "translate-progress";
inline constexpr std::string_view kCancelled = "Перевод отменён";
inline constexpr std::string_view kNothingTranslated =
    "Не удалось перевести карточку. Проверьте ключ и модель перевода.";
inline constexpr std::string_view kNoModel = "Выберите модель перевода в настройках";
inline constexpr std::string_view kNoGreetings = "В карточке нет первых сообщений для перевода";
inline constexpr std::string_view kNativeModel = "native";

// Batch bounds: segments per request and characters (unmasked) per request.
inline constexpr std::size_t kBatchMaxSegments = 6;
inline constexpr std::size_t kBatchMaxChars = 3200;

// Clears the run's registration when destroyed, without cancelling it; a
// newer run under the same key keeps its own entry.
class CancelGuard {
 public:
  CancelGuard(state::AppState st, std::string key, models::CancelToken token)
      : st_(std::move(st)), key_(std::move(key)), token_(std::move(token)) {}
  ~CancelGuard() { st_.clear_cancel(key_, token_); }
  CancelGuard(const CancelGuard&) = delete;
  CancelGuard& operator=(const CancelGuard&) = delete;

 private:
  state::AppState st_;
  std::string key_;
  models::CancelToken token_;
};

struct Masked {
  std::string text;
  std::vector<std::string> macros;  // in order of appearance
};

// The k-th macro (from 0) becomes "⟦Mk⟧".
[[nodiscard]] Masked mask(std::string_view text);
// Every "⟦Mk⟧" back to macro k, for k in order.
[[nodiscard]] std::string unmask(std::string_view text, const std::vector<std::string>& macros);
// "⟦Mk⟧".
[[nodiscard]] std::string placeholder(std::size_t k);

// Consecutive batches of at most kBatchMaxSegments segments and, unless a
// single segment is longer, kBatchMaxChars characters.
[[nodiscard]] std::vector<std::vector<card::Segment>> batch_segments(const std::vector<card::Segment>& segments);

struct BatchItem {
  std::string path;
  Masked masked;
  std::size_t number = 0;  // from 1
};

// "<n>\ntext\n</n>" per item, separated by blank lines.
[[nodiscard]] std::string batch_message(const std::vector<BatchItem>& items);
// The accepted translations of an answer, unmasked, by segment path.
[[nodiscard]] std::map<std::string, std::string> parse_batch_answer(std::string_view answer,
                                                                    const std::vector<BatchItem>& items);
// A title answer without surrounding blanks and double quotes.
[[nodiscard]] std::string clean_title(std::string_view answer);

// Upserts one row; the error is db::open's text or library::kSaveTranslationFailedPrefix + the
// database's message.
[[nodiscard]] std::expected<void, std::string> save_translation(const state::AppState& st, std::string_view id,
                                                                std::string_view lang, std::string_view path,
                                                                std::string_view text, std::string_view model);

// The number of rows saved by the run, or an error text.
[[nodiscard]] std::expected<std::uint64_t, std::string> translate_card(command::AppHandle& app, state::AppState st,
                                                                       const std::string& id, const std::string& lang,
                                                                       bool greetings_only);

void cancel_translate(state::AppState& st, std::string_view id);

// The wait after the first failed batch attempt (1 s; the second wait is
// twice it). Tests set it (vennic-invoke --retry-wait-ms) so that none
// sleeps for real.
[[nodiscard]] std::chrono::milliseconds retry_wait();
void set_retry_wait(std::chrono::milliseconds first);

// translate_character, translate_greetings, cancel_translate.
void register_commands(command::CommandTable& table);

}  // namespace vennic::translate
