/*
 * Turns a stored card into an editable draft, has the model rewrite that draft, and writes an
 * accepted draft back to the database. Both the refinement and the apply pass through
 * normalize_ai_edit_draft: the first merges the model's answer into the caller's draft, the second
 * merges the caller's draft into a base read afresh from the stored card. The refinement stores
 * nothing in the card, so its result reaches the database only through the apply. Failures travel
 * back as the text of the returned error.
 */
#include "creator/ai_edit_flow.h"

#include <limits>

#include <fmt/format.h>

#include "card/ai_edit.h"
#include "creator/draft_rules.h"
#include "creator/prompt_texts.h"
#include "creator/quick.h"
#include "creator/request.h"
#include "creator/save.h"
#include "library/library.h"
#include "models/utf8.h"
#include "card/texts.h"

namespace vennic::creator {
namespace {

std::string trimmed(std::string_view s) { return std::string(utf8::trim(s)); }

bool translation_running(const state::AppState& st, std::string_view id) {
  return st.is_registered(state::translation_cancel_key(id));
}

// A draft without an age is not refused here; with one, the decision depends on the age and the
// NSFW flag together.
bool refused_draft(const AiEditDraft& d, bool nsfw) { return d.age && refused_as_minor(nsfw, *d.age); }

// Binds the parameters as text to ?1, ?2 and so on, in list order. They are views, but temporaries
// written in the call live until it returns, after the statement has run.
std::expected<void, std::string> run(db::Connection& conn, std::string_view sql,
                                     std::initializer_list<std::string_view> params) {
  auto q = conn.prepare(sql);
  if (!q) return std::unexpected(q.error());
  int i = 1;
  for (auto p : params) q->bind(i++, p);
  return q->run();
}

}  // namespace

// A failed prepare or step, a missing row and a `raw_json` that is not text all answer the
// not-found text; only JSON that does not parse has an error of its own.
std::expected<StoredCard, std::string> load_ai_edit_card(db::Connection& conn, std::string_view id) {
  const auto not_found = [] { return std::unexpected(std::string(library::kCharacterNotFound)); };
  auto q = conn.prepare("SELECT raw_json, nsfw, name FROM characters WHERE id = ?1");
  if (!q) return not_found();
  q->bind(1, id);
  auto row = q->step();
  if (!row || !*row || !q->is_text(0)) return not_found();
  StoredCard out;
  out.nsfw = q->integer(1) != 0;
  out.name = q->text(2);
  auto raw = json::parse_strict(q->text(0));
  if (!raw) return std::unexpected(fmt::format("{}{}", card::kBadCardJsonPrefix, raw.error()));
  out.raw = std::move(*raw);
  out.view = card::view_from_raw(out.raw);
  return out;
}

std::expected<AiEditDraft, std::string> ai_edit_draft_from_view(const card::CardView& view) {
  // Eligibility is settled first, and the same result supplies the age, the gender and the
  // description body without its generated header.
  auto ctx = card::ai_edit_context(view);
  if (!ctx) return std::unexpected(std::move(ctx.error()));
  AiEditDraft d;
  d.name = trimmed(view.name);
  d.age = ctx->age;
  d.gender = ctx->gender;
  d.description = trimmed(ctx->body);
  d.personality = trimmed(view.personality);
  d.scenario = trimmed(view.scenario);
  // Added even when blank, so the list is never empty and `front()` below is valid.
  d.openings.push_back({std::string(kFirstStageTitle), trimmed(view.first_mes)});
  for (std::size_t i = 0; i < view.alternate_greetings.size(); ++i) {
    const std::string text = trimmed(view.alternate_greetings[i]);
    if (text.empty()) continue;
    // The number is the place in the card, where `first_mes` is 1. Blank greetings are skipped but
    // still counted: of three greetings with the second blank, the others become variants 2 and 4.
    d.openings.push_back({fmt::format(fmt::runtime(kVariantTitleTemplate), i + 2), text});
  }
  d.first_mes = d.openings.front().text;
  for (const auto& t : view.tags)
    if (auto tt = utf8::trim(t); !tt.empty()) d.tags.emplace_back(tt);
  return d;
}

std::string ai_edit_prompt(const AiEditDraft& draft, std::string_view instruction, bool nsfw) {
  // Asks for at least one opening even when the draft has none.
  const std::size_t openings = draft.openings.empty() ? 1 : draft.openings.size();
  return fill(kAiEditTemplate,
              {to_pretty_json(draft), instruction, mature_sentence(nsfw), std::to_string(openings), kOpeningFormat});
}

// Field by field, a blank text in the candidate `c` falls back to the one in `base`, so a partial
// answer from the model is enough. The result is trimmed throughout the text fields.
std::expected<AiEditDraft, std::string> normalize_ai_edit_draft(const AiEditDraft& c, const AiEditDraft& base,
                                                                bool nsfw) {
  AiEditDraft out;
  out.name = trimmed(c.name);
  if (out.name.empty()) out.name = trimmed(base.name);
  if (out.name.empty()) out.name = card::kUnnamed;

  // The base decides whether there is an age at all: 30 over 25 gives 30, nothing over 25 keeps
  // 25, and 30 over no age stays without one. The gender below follows the same rule.
  if (base.age) out.age = c.age ? c.age : base.age;
  if (base.gender) {
    const std::string g = utf8::lower(utf8::trim(c.gender.value_or("")));
    out.gender = g.empty() ? *base.gender : normalize_gender(g);
  }
  const auto text = [](const std::string& cand, const std::string& b) {
    std::string t = trimmed(cand);
    return t.empty() ? trimmed(b) : t;
  };
  out.description = text(c.description, base.description);
  out.personality = text(c.personality, base.personality);
  out.scenario = text(c.scenario, base.scenario);

  if (base.openings.empty()) return std::unexpected(std::string(card::kRefuseNoFirstMessage));
  // Openings are paired by position and the loop runs over the base. Five candidates over three
  // give three; one candidate over three replaces the first and keeps the other two. Title and
  // text fall back separately.
  for (std::size_t i = 0; i < base.openings.size(); ++i) {
    const OpeningStage* cand = i < c.openings.size() ? &c.openings[i] : nullptr;
    OpeningStage s;
    s.text = cand && !utf8::is_blank(cand->text) ? trimmed(cand->text) : trimmed(base.openings[i].text);
    s.title = cand && !utf8::is_blank(cand->title) ? trimmed(cand->title) : trimmed(base.openings[i].title);
    // A stage blank on both sides is dropped, so the result can be shorter than the base, and
    // empty when every stage is blank.
    if (!s.text.empty()) out.openings.push_back(std::move(s));
  }
  if (out.openings.empty()) return std::unexpected(std::string(kNoOpening));
  // Taken from the merged openings; the candidate's own `first_mes` is ignored.
  out.first_mes = out.openings.front().text;

  // Base tags go in first and without a limit, so they keep their spelling and place, and the
  // limit counts only what the candidate adds. The NSFW tag is settled last, so the flag overrides
  // whatever either list held.
  append_distinct_tags(out.tags, base.tags, std::numeric_limits<std::size_t>::max());
  append_distinct_tags(out.tags, c.tags, kMaxModelTags);
  apply_nsfw_tag(out.tags, nsfw);
  return out;
}

std::expected<AiEditDraft, std::string> character_ai_edit_start(const state::AppState& st, std::string_view id) {
  auto conn = db::open(st.data_paths.db_path);
  if (!conn) return std::unexpected(std::move(conn.error()));
  auto stored = load_ai_edit_card(*conn, id);
  if (!stored) return std::unexpected(std::move(stored.error()));
  return ai_edit_draft_from_view(stored->view);
}

// The merged draft is returned for the caller to show or apply. The same `scope` is handed to the
// preamble and to the generation, and is made only once the checks that need no request have
// passed.
std::expected<AiEditDraft, std::string> character_ai_edit_refine(state::AppState& st, bool nsfw,
                                                                 const AiEditDraft& draft,
                                                                 std::string_view instruction) {
  const std::string_view trimmed_instruction = utf8::trim(instruction);
  if (trimmed_instruction.empty()) return std::unexpected(std::string(kBlankAiEditInstruction));
  // Refused before the model is asked: the merge could only fail after the
  // answer was paid for.
  if (draft.openings.empty()) return std::unexpected(std::string(card::kRefuseNoFirstMessage));
  if (refused_draft(draft, nsfw)) return std::unexpected(std::string(kAdultOnly));
  RequestScope scope(st);
  auto pre = run_preamble(st, scope);
  if (!pre) return std::unexpected(std::move(pre.error()));
  auto answer =
      generate_json<AiEditDraft>(st, *pre, kAiEditSystemPrompt, ai_edit_prompt(draft, trimmed_instruction, nsfw),
                                 kAiEditTemperature, kAiEditMaxTokens, scope);
  if (!answer) return answer;
  auto merged = normalize_ai_edit_draft(*answer, draft, nsfw);
  // Checked again because the merge accepts a new age from the model, so a draft that passed
  // before the request may fail after it.
  if (merged && refused_draft(*merged, nsfw)) return std::unexpected(std::string(kAdultOnly));
  return merged;
}

std::expected<void, std::string> apply_character_ai_edit(const state::AppState& st, std::string_view id,
                                                         const AiEditDraft& draft) {
  auto conn = db::open(st.data_paths.db_path);
  if (!conn) return std::unexpected(std::move(conn.error()));
  // Read, re-check and write under one write lock.
  return db::in_transaction(*conn, [&]() -> std::expected<void, std::string> {
    // Tested inside the transaction, together with the read and the write it protects.
    if (translation_running(st, id)) return std::unexpected(std::string(kTranslationRunning));
    auto stored = load_ai_edit_card(*conn, id);
    if (!stored) return std::unexpected(std::move(stored.error()));
    // The base comes from the card as it is now, not as it was when the draft was started.
    // Eligibility is therefore tested again, and openings are paired with the card's present ones.
    auto base = ai_edit_draft_from_view(stored->view);
    if (!base) return std::unexpected(std::move(base.error()));
    auto merged = normalize_ai_edit_draft(draft, *base, stored->nsfw);
    if (!merged) return std::unexpected(std::move(merged.error()));
    if (refused_draft(*merged, stored->nsfw || has_nsfw_tag(merged->tags)))
      return std::unexpected(std::string(kAdultOnly));

    const card::CardView& old = stored->view;
    // Starts from a copy, so view fields that the draft does not carry keep their values.
    card::CardView next = old;
    next.name = merged->name;
    // The header is generated again only if the stored description had one and the merged draft
    // has both values; otherwise the text is stored plain.
    const auto header = card::strip_generated_description(old.description);
    if (header && merged->age && merged->gender) {
      std::string body = merged->description;
      // Drops a generated header that the edited text itself brings along, which would otherwise
      // appear twice.
      if (auto own = card::strip_generated_description(body)) body = own->body;
      next.description = generated_description(*merged->gender, *merged->age, utf8::trim(body));
    } else {
      next.description = trimmed(merged->description);
    }
    next.personality = merged->personality;
    next.scenario = merged->scenario;
    next.first_mes = merged->openings.front().text;
    // The first opening went to `first_mes` and the rest are stored in order. Blank greetings were
    // left out of the draft, so they vanish here and later ones move up.
    next.alternate_greetings.clear();
    for (std::size_t i = 1; i < merged->openings.size(); ++i)
      next.alternate_greetings.push_back(merged->openings[i].text);
    next.tags = merged->tags;
    // A blank system prompt stays blank; a filled one is generated anew, since it is built from
    // the name, gender and age that may have changed.
    if (!utf8::is_blank(old.system_prompt))
      next.system_prompt = generated_system_prompt(next.name, merged->gender.value_or(""), merged->age.value_or(0));
    // The nickname follows the listed name, as a rename does.
    if (!utf8::is_blank(old.nickname) && utf8::trim(old.nickname) == utf8::trim(stored->name))
      next.nickname = next.name;

    const std::string raw = json::dump(card::apply_to_raw(stored->raw, next));
    json::Json tags = json::Json::array();
    for (const auto& t : next.tags) tags.push_back(t);
    if (auto r = run(*conn, "UPDATE characters SET name = ?1, raw_json = ?2, tags = ?3 WHERE id = ?4",
                     {next.name, raw, json::dump(tags), id});
        !r)
      return std::unexpected(fmt::format("{}{}", library::kSaveCardFailedPrefix, r.error()));
    // Only chats still titled with the old listed name follow the rename; a chat with another
    // title keeps it.
    if (next.name != stored->name) {
      if (auto r = run(*conn, "UPDATE chats SET title = ?1 WHERE character_id = ?2 AND title = ?3",
                       {next.name, id, stored->name});
          !r)
        return r;
    }
    // A stored translation is dropped when its source text changes. The old side is the card's
    // untrimmed text, so trimming alone counts: " Привет " becoming "Привет" deletes the
    // `first_mes` translation.
    const std::pair<std::string_view, bool> changed[] = {
        {"name", old.name != next.name},
        {"description", old.description != next.description},
        {"personality", old.personality != next.personality},
        {"scenario", old.scenario != next.scenario},
        {"first_mes", old.first_mes != next.first_mes},
        {"system_prompt", old.system_prompt != next.system_prompt},
    };
    for (const auto& [path, differs] : changed) {
      if (!differs) continue;
      if (auto r = run(*conn, "DELETE FROM translations WHERE character_id = ?1 AND field_path = ?2", {id, path}); !r)
        return r;
    }
    // Greetings are compared as one list, and a difference in any of them deletes the translations
    // of all.
    if (old.alternate_greetings != next.alternate_greetings) {
      if (auto r =
              run(*conn, "DELETE FROM translations WHERE character_id = ?1 AND field_path LIKE 'altGreeting:%'", {id});
          !r)
        return r;
    }
    return {};
  });
}

}  // namespace vennic::creator
