/*
 * Translates a character card through a chat model and stores each accepted text as its own
 * database row. translate_card drives a run: it registers a cancel token, loads the card and
 * settings, splits off the name, groups the remaining segments and falls back to single requests
 * for those a batch did not deliver. Text is masked before it is sent and unmasked only after its
 * placeholders were found again. The Run object carries the connection data, token and counters
 * through these steps. Failed requests for segments cost only their rows, while cancellation ends
 * the run and leaves rows already saved in place.
 */
#include "translate/translate.h"

#include <atomic>
#include <chrono>

#include <algorithm>
#include <charconv>
#include <chrono>

#include <fmt/format.h>
#include <re2/re2.h>

#include "command/command.h"
#include "models/time.h"
#include "db/db.h"
#include "models/records.h"
#include "models/utf8.h"
#include "nanogpt/nanogpt.h"
#include "settings/settings.h"
#include "card/texts.h"
#include "library/library.h"

namespace vennic::translate {

namespace {

constexpr double kTemperature = 0.2;
constexpr std::uint32_t kTitleTokens = 120;
// Caps the answer for a whole batch, so up to six segments share it.
constexpr std::uint32_t kBatchTokens = 4000;
constexpr std::uint32_t kSingleTokens = 2500;
// Counts the first try, so there are at most two waits: 1000 ms and then 2000 ms with the default
// below.
constexpr int kBatchAttempts = 3;
// The wait after the first failed batch attempt; the n-th wait is n times it.
std::atomic<std::int64_t> g_retry_wait_ms{1000};

// Ten blanks after "phrase;" and after "quotes," belong to the prompt.
constexpr std::string_view kTitlePrompt =
    "Translate this roleplay character card title into {}. The title may be a name or a short phrase;          "
    "translate it naturally and keep it concise. Return only the translated title, without quotes,          "
    "numbering or explanations.";

// The lone {} receives the language name through fmt::format. A literal brace added to this or the
// other prompts has to be doubled.
constexpr std::string_view kSinglePrompt =
    "Translate the following text into {}. Preserve Markdown, line breaks, emphasis, HTML tags and placeholders "
    "like ⟦M0⟧ exactly. Keep names unchanged. Return only the translation.";

// The numbered tags asked for here are what batch_message writes and item_pattern reads; change
// the three together.
constexpr std::string_view kBatchPrompt =
    "You are a professional translator of roleplay character cards. Translate every numbered segment into {}.\n"
    "Rules:\n"
    "- Keep placeholders such as ⟦M0⟧, ⟦M1⟧ exactly as they are. Never translate or remove them.\n"
    "- Preserve Markdown, line breaks, emphasis (*action*), HTML tags, and dialogue formatting.\n"
    "- Keep character and proper names unchanged.\n"
    "- Do not add comments, notes, or explanations.\n"
    "- Return the same numbered segments in the same order, like <1>translated text</1>.";

// The conflict target needs a unique index on exactly these three columns. A repeated run then
// replaces text, model and time instead of failing.
constexpr std::string_view kUpsert =
    "INSERT INTO translations (character_id, lang, field_path, text, model, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6) "
    "ON CONFLICT(character_id, lang, field_path) "
    "DO UPDATE SET text = excluded.text, model = excluded.model, updated_at = excluded.updated_at";

// Compiled once, on first use. The class [^{}] bars braces inside a macro, so of "{{a{{b}}c}}"
// only "{{b}}" matches.
const RE2& macro_pattern() {
  static const RE2 re(R"(\{\{[^{}]*\}\}|<char>|<bot>|<user>)");
  return re;
}

// \p{Nd} and the Unicode white space keep the reading of numbers and
// blanks independent of the script the model answers in.
const RE2& item_pattern() {
  // (?s) lets a text span lines, and the lazy group stops at the nearest closing tag. That tag's
  // number is not compared with the opening one: "<1> a </3>" yields "1" and "a".
  static const RE2 re(
      R"((?s)<(\p{Nd}+)>[\s\x{85}\x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000}]*)"
      R"((.*?)[\s\x{85}\x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000}]*</\p{Nd}+>)");
  return re;
}

// Tests presence only: order and repeats are free, since a translation may reorder words. With
// count 2 both ⟦M0⟧ and ⟦M1⟧ must occur; with count 0 any text passes.
bool keeps_placeholders(std::string_view text, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k)
    if (text.find(placeholder(k)) == std::string_view::npos) return false;
  return true;
}

std::vector<nanogpt::ApiMessage> two_messages(std::string_view system, std::string_view user) {
  return {nanogpt::ApiMessage::make("system", system), nanogpt::ApiMessage::make("user", user)};
}

std::string cancelled() { return std::string(kCancelled); }

// The shared part of every request of one run.
struct Run {
  // The references point at translate_card's own parameters, so a Run must not outlive that call.
  command::AppHandle& app;
  state::AppState& st;
  const std::string& id;
  const std::string& lang;
  std::string base;
  std::string key;
  std::string model;
  std::string_view lang_name;
  models::CancelToken token;
  // Rows stored so far, the card's own notes included. It may end below total, because a segment
  // that could not be translated is never added.
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  // Rows written from model answers (the card's own notes do not count).
  std::uint64_t translated = 0;

  // Hands over the run's token, so that cancelling also ends a request already in flight.
  std::expected<std::string, std::string> ask(std::string_view system, std::string_view user,
                                              std::uint32_t max_tokens) const {
    return nanogpt::complete_cancellable(*st.client, base, key, model, two_messages(system, user), kTemperature,
                                         max_tokens, token);
  }

  void progress() const { app.emit(kProgressEvent, models::to_json(models::Progress{id, done, total})); }

  // Saving during the run is best effort: a failed row is not counted.
  void keep(std::string_view path, std::string_view text) {
    // Counters move only after the row is written, so the reported number matches what the
    // database holds.
    if (save_translation(st, id, lang, path, text, model)) {
      ++done;
      ++translated;
    }
  }

  [[nodiscard]] bool is_cancelled() const { return token.cancelled(); }
};

// Returns accepted texts by path. A path missing from the map, or an empty map after the last
// attempt, sends the caller to translate_one.
std::map<std::string, std::string> translate_batch(const Run& run, const std::vector<card::Segment>& batch) {
  std::vector<BatchItem> items;
  items.reserve(batch.size());
  // Numbers start at 1 and follow the order of items; parse_batch_answer relies on that when it
  // looks up items[number - 1].
  for (std::size_t i = 0; i < batch.size(); ++i)
    items.push_back(BatchItem{batch[i].first, mask(batch[i].second), i + 1});
  const std::string user = batch_message(items);
  const std::string system = fmt::format(kBatchPrompt, run.lang_name);
  for (int attempt = 0; attempt < kBatchAttempts; ++attempt) {
    auto answer = run.ask(system, user, kBatchTokens);
    // Only a failed request is repeated. An answer that lacks some segments is final here, and
    // those segments are retried singly.
    if (answer) return parse_batch_answer(*answer, items);
    if (run.is_cancelled()) return {};
    // No wait follows the last attempt. A true result means the token was cancelled during the
    // wait.
    if (attempt + 1 < kBatchAttempts && run.token.sleep_for(retry_wait() * (attempt + 1))) return {};
  }
  return {};
}

// Makes one attempt. A failed request, a cancelled run, a blank answer or a lost placeholder all
// give nullopt, and the caller then leaves the segment without a new row.
std::optional<std::string> translate_one(const Run& run, std::string_view text) {
  const Masked m = mask(text);
  auto answer = run.ask(fmt::format(kSinglePrompt, run.lang_name), m.text, kSingleTokens);
  // An answer that arrives together with a cancellation is dropped, so it is not stored.
  if (!answer || run.is_cancelled()) return std::nullopt;
  const std::string_view trimmed = utf8::trim(*answer);
  if (trimmed.empty() || !keeps_placeholders(trimmed, m.macros.size())) return std::nullopt;
  return unmask(trimmed, m.macros);
}

std::expected<std::string, std::string> read_card_json(const state::AppState& st, const std::string& id) {
  auto conn = db::open(st.data_paths.db_path);
  if (!conn) return std::unexpected(conn.error());
  auto stmt = conn->prepare("SELECT raw_json, spec_version FROM characters WHERE id = ?1");
  if (!stmt) return std::unexpected(std::string(library::kCharacterNotFound));
  stmt->bind(1, std::string_view(id));
  auto row = stmt->step();
  // Three cases share one message: the step failed, there is no such row, or the column holds no
  // text. text(0) is read only after all are ruled out.
  if (!row || !*row || !stmt->is_text(0)) return std::unexpected(std::string(library::kCharacterNotFound));
  return stmt->text(0);
}

// The text under /data/creator_notes_multilingual/{lang}, when it is a
// non-blank string.
std::optional<std::string> native_notes(const json::Json& card, const std::string& lang) {
  // Each level is checked for its type before the next lookup, since a card may hold any JSON
  // value there. A mismatch simply means there are no native notes.
  if (!card.is_object()) return std::nullopt;
  auto data = card.find("data");
  if (data == card.end() || !data->is_object()) return std::nullopt;
  auto notes = data->find("creator_notes_multilingual");
  if (notes == data->end() || !notes->is_object()) return std::nullopt;
  auto text = notes->find(lang);
  if (text == notes->end() || !text->is_string()) return std::nullopt;
  std::string s = text->get<std::string>();
  // A blank entry counts as absent, which leaves the notes to the model.
  if (utf8::is_blank(s)) return std::nullopt;
  return s;
}

}  // namespace

// The single source of the placeholder form for masking, checking and unmasking. The prompts spell
// the same form out by hand, so a change here must reach them too.
std::string placeholder(std::size_t k) { return fmt::format("⟦M{}⟧", k); }

// Walks the text once, copying what lies between macros. For "Hi {{user}}!" the match starts at 3
// and is 8 bytes long, so "Hi ⟦M0⟧" is written and the scan resumes at 11.
Masked mask(std::string_view text) {
  Masked out;
  const RE2& re = macro_pattern();
  const re2::StringPiece input(text.data(), text.size());
  std::size_t pos = 0;
  re2::StringPiece m;
  while (pos <= text.size() && re.Match(input, pos, text.size(), RE2::UNANCHORED, &m, 1)) {
    // The match points into the memory of text, so the pointer difference is its byte offset.
    const auto start = static_cast<std::size_t>(m.data() - text.data());
    out.text.append(text.substr(pos, start - pos));
    // Must precede the push: the current size of macros is the index the new macro is about to
    // get.
    out.text += placeholder(out.macros.size());
    out.macros.emplace_back(m.data(), m.size());
    pos = start + m.size();
  }
  // Copies the tail after the last macro, or the whole text when there was none. substr throws for
  // a start past the end, which std::min rules out.
  out.text.append(text.substr(std::min(pos, text.size())));
  return out;
}

std::string unmask(std::string_view text, const std::vector<std::string>& macros) {
  std::string out(text);
  // One pass per macro, replacing each occurrence, so a placeholder the model repeated is restored
  // everywhere. The closing bracket keeps ⟦M1⟧ from matching inside ⟦M10⟧.
  for (std::size_t k = 0; k < macros.size(); ++k) {
    const std::string ph = placeholder(k);
    std::string next;
    std::size_t pos = 0;
    for (std::size_t hit; (hit = out.find(ph, pos)) != std::string::npos; pos = hit + ph.size()) {
      next.append(out, pos, hit - pos);
      next += macros[k];
    }
    next.append(out, pos, std::string::npos);
    out = std::move(next);
  }
  return out;
}

std::vector<std::vector<card::Segment>> batch_segments(const std::vector<card::Segment>& segments) {
  std::vector<std::vector<card::Segment>> batches;
  std::vector<card::Segment> current;
  std::size_t sum = 0;
  for (const auto& seg : segments) {
    const std::size_t len = utf8::count(seg.second);
    // The test for a non-empty batch lets an oversized segment through on its own; without it an
    // empty batch would be pushed. Lengths 1600 and 1600 give 3200 and stay together, while 1600
    // and 1601 are split.
    if (!current.empty() && (current.size() >= kBatchMaxSegments || sum + len > kBatchMaxChars)) {
      batches.push_back(std::move(current));
      // A moved-from vector has an unspecified content, so it is cleared before reuse.
      current.clear();
      sum = 0;
    }
    current.push_back(seg);
    sum += len;
  }
  if (!current.empty()) batches.push_back(std::move(current));
  return batches;
}

std::string batch_message(const std::vector<BatchItem>& items) {
  std::string out;
  for (const auto& item : items) out += fmt::format("<{0}>\n{1}\n</{0}>\n\n", item.number, item.masked.text);
  // Only the blank line after the last item is cut off here, because the message starts with a
  // tag.
  return std::string(utf8::trim(out));
}

std::map<std::string, std::string> parse_batch_answer(std::string_view answer, const std::vector<BatchItem>& items) {
  std::map<std::string, std::string> result;
  const RE2& re = item_pattern();
  const re2::StringPiece input(answer.data(), answer.size());
  re2::StringPiece groups[3];
  std::size_t pos = 0;
  while (pos <= answer.size() && re.Match(input, pos, answer.size(), RE2::UNANCHORED, groups, 3)) {
    // Moves past the whole item before any check below can skip it; otherwise a rejected item
    // would be matched again forever.
    pos = static_cast<std::size_t>(groups[0].data() - answer.data()) + groups[0].size();
    std::uint64_t number = 0;
    const char* first = groups[1].data();
    const char* last = first + groups[1].size();
    // The pattern admits digits of any script, but from_chars reads ASCII digits only. An item
    // numbered in another script is therefore consumed and not taken.
    auto [end, ec] = std::from_chars(first, last, number);
    // Also covers a number too large for 64 bits. Zero must be excluded because number - 1 would
    // wrap around.
    if (ec != std::errc() || end != last || number == 0 || number > items.size()) continue;
    const std::string_view text = utf8::trim(std::string_view(groups[2].data(), groups[2].size()));
    if (text.empty()) continue;
    const BatchItem& item = items[number - 1];
    if (!keeps_placeholders(text, item.masked.macros.size())) continue;
    // If a number occurs twice, the later accepted item wins; a later rejected one leaves the
    // earlier text in place.
    result[item.path] = unmask(text, item.masked.macros);
  }
  return result;
}

// Trims twice because blanks may sit on both sides of the quotes: ` " x " ` becomes `" x "`, then
// ` x `, then `x`. An answer of quotes alone ends up empty, and the caller then stores no name.
std::string clean_title(std::string_view answer) {
  std::string_view s = utf8::trim(answer);
  while (!s.empty() && s.front() == '"') s.remove_prefix(1);
  while (!s.empty() && s.back() == '"') s.remove_suffix(1);
  return std::string(utf8::trim(s));
}

std::expected<void, std::string> save_translation(const state::AppState& st, std::string_view id, std::string_view lang,
                                                  std::string_view path, std::string_view text,
                                                  std::string_view model) {
  auto conn = db::open(st.data_paths.db_path);
  if (!conn) return std::unexpected(conn.error());
  auto stmt = conn->prepare(kUpsert);
  if (!stmt) return std::unexpected(fmt::format("{}{}", library::kSaveTranslationFailedPrefix, stmt.error()));
  // Kept in a local because the sixth parameter is bound as a view, which must stay valid until
  // run().
  const std::string now = models::now();
  stmt->bind(1, id).bind(2, lang).bind(3, path).bind(4, text).bind(5, model).bind(6, std::string_view(now));
  if (auto r = stmt->run(); !r)
    return std::unexpected(fmt::format("{}{}", library::kSaveTranslationFailedPrefix, r.error()));
  return {};
}

std::expected<std::uint64_t, std::string> translate_card(command::AppHandle& app, state::AppState st,
                                                         const std::string& id, const std::string& lang,
                                                         bool greetings_only) {
  const std::string cancel_key = state::translation_cancel_key(id);
  // Registered before anything is loaded, so a cancel during the setup is noticed at the first
  // check. The guard comes right after, which covers each return below.
  models::CancelToken token = st.register_cancel(cancel_key);
  CancelGuard guard(st, cancel_key, token);

  auto raw = read_card_json(st, id);
  if (!raw) return std::unexpected(raw.error());

  auto conn = db::open(st.data_paths.db_path);
  if (!conn) return std::unexpected(conn.error());
  const settings::Settings s = settings::load(*conn);
  // A model name made of blanks is treated as not chosen.
  const std::string model(utf8::trim(s.translation_model));
  if (model.empty()) return std::unexpected(std::string(kNoModel));
  auto key = settings::get_api_key();
  if (!key) return std::unexpected(key.error());

  auto card_json = json::parse_strict(*raw);
  if (!card_json) return std::unexpected(fmt::format("{}{}", card::kBadCardJsonPrefix, card_json.error()));
  std::vector<card::Segment> segs = card::segments(card::view_from_raw(*card_json));

  // The initializers follow the field order of Run. The three counters are left out and start at
  // zero.
  Run run{app, st, id, lang, nanogpt::base_url(s.base_url), std::move(*key), model, settings::lang_name(lang), token};
  std::optional<std::string> title;

  if (greetings_only) {
    // Keeps the first message and the alternative greetings; the name and the card's own notes
    // play no part in this mode.
    std::erase_if(segs, [](const card::Segment& seg) {
      return !(seg.first == "first_mes" || seg.first.starts_with("altGreeting:"));
    });
    if (segs.empty()) return std::unexpected(std::string(kNoGreetings));
    run.total = segs.size();
  } else {
    bool native = false;
    if (auto notes = native_notes(*card_json, lang)) {
      // Stored as it is, without asking the model. Unlike Run::keep, a failed write here ends the
      // run.
      if (auto r = save_translation(st, id, lang, "creator_notes", *notes, kNativeModel); !r)
        return std::unexpected(r.error());
      // Without this the model's version would overwrite the notes just stored under the same
      // path.
      std::erase_if(segs, [](const card::Segment& seg) { return seg.first == "creator_notes"; });
      native = true;
      // Only done is raised. translated stays 0, which lets outcome tell stored notes from model
      // work.
      run.done = 1;
    }
    if (auto it = std::find_if(segs.begin(), segs.end(), [](const auto& seg) { return seg.first == "name"; });
        it != segs.end()) {
      // Copied before the erase, which invalidates the iterator.
      title = it->second;
      segs.erase(it);
    }
    // Counted after the removals, so name and notes are added back. Ten segments including both
    // leave 8, and 8 + 1 + 1 is 10 again.
    run.total = segs.size() + (title ? 1 : 0) + (native ? 1 : 0);
  }
  run.progress();

  if (title) {
    if (run.is_cancelled()) return std::unexpected(cancelled());
    auto answer = run.ask(fmt::format(kTitlePrompt, run.lang_name), *title, kTitleTokens);
    // A failed title request is not repeated and does not stop the run; the name just gets no new
    // row.
    if (answer) {
      const std::string cleaned = clean_title(*answer);
      if (!cleaned.empty()) run.keep("name", cleaned);
    }
    if (run.is_cancelled()) return std::unexpected(cancelled());
    run.progress();
  }

  // A run that saved nothing from the model has translated nothing, even
  // when the card's own notes for the language were stored.
  auto outcome = [&run]() -> std::expected<std::uint64_t, std::string> {
    if (run.translated == 0) return std::unexpected(std::string(kNothingTranslated));
    return run.done;
  };

  if (run.is_cancelled()) return std::unexpected(cancelled());
  // Reached without segments when the card had only a name or native notes. The last progress
  // event already carries the final count.
  if (segs.empty()) return outcome();

  for (const auto& batch : batch_segments(segs)) {
    if (run.is_cancelled()) return std::unexpected(cancelled());
    const auto result = translate_batch(run, batch);
    // An empty result looks the same for a failed and a cancelled batch. This check tells them
    // apart before the fallback requests start.
    if (run.is_cancelled()) return std::unexpected(cancelled());
    for (const auto& [path, text] : batch) {
      if (run.is_cancelled()) return std::unexpected(cancelled());
      if (auto hit = result.find(path); hit != result.end()) {
        // Matched by path, not by position, so the order of the model's answer does not matter.
        run.keep(path, hit->second);
      } else if (auto single = translate_one(run, text)) {
        run.keep(path, *single);
      }
      if (run.is_cancelled()) return std::unexpected(cancelled());
    }
    // Sent once per batch, even if some of its segments were not saved.
    run.progress();
  }

  if (run.is_cancelled()) return std::unexpected(cancelled());
  auto answer = outcome();
  // A run that ends with an error sends no closing event.
  if (answer) run.progress();
  return answer;
}

// The value is atomic, so tests may set it from another thread; translate_batch reads it anew
// before each wait.
std::chrono::milliseconds retry_wait() { return std::chrono::milliseconds(g_retry_wait_ms.load()); }
void set_retry_wait(std::chrono::milliseconds first) { g_retry_wait_ms.store(first.count()); }

void cancel_translate(state::AppState& st, std::string_view id) { st.cancel(state::translation_cancel_key(id)); }

}  // namespace vennic::translate
