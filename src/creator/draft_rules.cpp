/*
 * Turns loosely formed model answers into the shape drafts keep, and fills prompt templates. The
 * normalizers edit their arguments in place and share no state, so a caller chooses the order;
 * normalize_quick_draft, for one, collects distinct tags first and applies the NSFW tag
 * afterwards.
 */
#include "creator/draft_rules.h"

#include "models/utf8.h"

namespace vennic::creator {

std::string fill(std::string_view tmpl, std::initializer_list<std::string_view> values) {
  std::string out;
  out.reserve(tmpl.size() + 256);
  auto next = values.begin();
  std::size_t at = 0;
  while (at < tmpl.size()) {
    const auto place = tmpl.find("{}", at);
    // Once the values run out, the remaining places stay in the text as literal "{}".
    if (place == std::string_view::npos || next == values.end()) break;
    out.append(tmpl.substr(at, place - at));
    out.append(*next++);
    at = place + 2;
  }
  out.append(tmpl.substr(std::min(at, tmpl.size())));
  return out;
}

void normalize_opening_list(std::vector<OpeningStage>& openings, std::string& first_mes, std::size_t max) {
  std::vector<OpeningStage> kept;
  for (auto& stage : openings) {
    // Works on trimmed copies, so the caller's list is replaced only once the result is known.
    OpeningStage s{std::string(utf8::trim(stage.title)), std::string(utf8::trim(stage.text))};
    if (s.text.empty()) continue;
    if (kept.size() < max) kept.push_back(std::move(s));
  }
  if (kept.empty()) {
    const std::string_view fm = utf8::trim(first_mes);
    if (fm.empty()) {
      openings.clear();
      return;
    }
    kept.push_back({std::string(kFirstStageTitle), std::string(fm)});
  }
  openings = std::move(kept);
  first_mes = openings.front().text;
}

std::string normalize_gender(std::string_view gender) {
  const std::string g = utf8::lower(utf8::trim(gender));
  // The Latin "m" catches "male" and "man"; "мужской" starts with a Cyrillic letter and is caught
  // by the search instead.
  if (g.starts_with('m') || g.find("муж") != std::string::npos) return "male";
  return "female";
}

bool same_tag(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  return utf8::ascii_lower(a) == utf8::ascii_lower(b);
}

void append_distinct_tags(std::vector<std::string>& kept, const std::vector<std::string>& from, std::size_t max) {
  std::size_t added = 0;
  for (const auto& raw : from) {
    // The limit counts additions, not the size of `kept`: with 3 tags present and a max of 12, the
    // list can reach 15.
    if (added >= max) break;
    const std::string_view t = utf8::trim(raw);
    if (t.empty()) continue;
    bool seen = false;
    for (const auto& k : kept) {
      if (same_tag(k, t)) {
        seen = true;
        break;
      }
    }
    if (seen) continue;
    kept.emplace_back(t);
    ++added;
  }
}

bool has_nsfw_tag(const std::vector<std::string>& tags) {
  for (const auto& t : tags)
    if (same_tag(t, "nsfw")) return true;
  return false;
}

void apply_nsfw_tag(std::vector<std::string>& tags, bool nsfw) {
  if (nsfw) {
    if (!has_nsfw_tag(tags)) tags.emplace_back(kNsfwTag);
    return;
  }
  std::erase_if(tags, [](const std::string& t) { return same_tag(t, "nsfw") || same_tag(t, "nsfl"); });
}

}  // namespace vennic::creator
