// Rules the creator's drafts share: filling the prompt templates, the
// opening list, the gender word of a model answer, tags and the NSFW tag,
// and the adults-only check.
//
// Thread-safety: pure functions over values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "creator/records.h"

namespace vennic::creator {

inline constexpr std::string_view kNsfwTag = "NSFW";
inline constexpr std::string_view kFirstStageTitle = "Начало";
inline constexpr std::string_view kNoOpening = "Модель не вернула первое сообщение. Попробуйте ещё раз.";

// The template with each "{}" replaced, in order, by the next value; the
// values are inserted as they are and never scanned again. A template with
// fewer places than values drops the rest (none of ours does).
[[nodiscard]] std::string fill(std::string_view tmpl, std::initializer_list<std::string_view> values);

// Titles and texts trimmed, stages without text dropped, at most `max`
// kept; with none left, one "Начало" stage from a non-blank `first_mes`.
// Then `first_mes` is the first stage's text (untouched when none).
void normalize_opening_list(std::vector<OpeningStage>& openings, std::string& first_mes, std::size_t max);

// "male" when the text, trimmed and lower-cased, begins with "m" or holds
// "муж"; otherwise "female".
[[nodiscard]] std::string normalize_gender(std::string_view gender);

// ASCII-case-insensitive equality (other characters must match exactly).
[[nodiscard]] bool same_tag(std::string_view a, std::string_view b);

// Appends the tags of `from`, trimmed, skipping blanks and any tag equal
// (same_tag) to one already in `kept`, until `max` have been appended.
void append_distinct_tags(std::vector<std::string>& kept, const std::vector<std::string>& from, std::size_t max);

// With nsfw: appends "NSFW" unless a tag equals "nsfw" (same_tag). Without:
// removes every tag equal to "nsfw" or "nsfl".
void apply_nsfw_tag(std::vector<std::string>& tags, bool nsfw);

// Whether a tag equals "nsfw" in any ASCII letter case.
[[nodiscard]] bool has_nsfw_tag(const std::vector<std::string>& tags);

// Adults only: true when an adult-content character would be under 18.
[[nodiscard]] inline bool refused_as_minor(bool nsfw, std::uint64_t age) { return nsfw && age < 18; }

}  // namespace vennic::creator
