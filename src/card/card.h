// The card data model: the display and edit view of a character card, the
// segment paths that name its single texts, the translation overlay, and
// the write-back of edits into the stored card JSON.
//
// The stored card JSON stays whole: a view is read from it, and changes go
// back into a copy of it, so members the application does not read survive
// every edit and export. V1 (flat), V2 ("chara_card_v2") and V3
// ("chara_card_v3") documents read the same way: fields under "data" when
// the card has that key, else at the top level.
//
// Accepted input: any JSON value (callers parse with the strict reader, so
// trees are at most 128 levels deep). Reading never fails: a missing or
// wrong-typed member takes its default, values are never converted.
//
// Thread-safety: pure functions over values; no I/O, no state.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "models/json.h"
#include "models/record_table.h"

namespace vennic::card {

using json::Json;
using json::OrderedJson;

inline constexpr std::string_view kUnnamed = "Без имени";

inline constexpr std::string_view kBadGreetingIndex = "Неверный номер приветствия";
inline constexpr std::string_view kBadAltGreetings = "Поле alternate_greetings повреждено";
inline constexpr std::string_view kBadGroupGreetings = "Поле group_only_greetings повреждено";
inline constexpr std::string_view kNotEditable = "Это поле нельзя редактировать";

// A greeting index may reach this far past the end of its list; the gap is
// filled with empty greetings. Further is refused (an index near 2^64 would
// otherwise append without end).
inline constexpr std::uint64_t kMaxGreetingGap = 1000;

inline constexpr std::int64_t kDefaultInsertionOrder = 100;

struct LoreEntry {
  std::vector<std::string> keys;
  std::string content;
  bool enabled = true;
  std::int64_t insertion_order = kDefaultInsertionOrder;
  std::string name;
  std::string comment;
};

// Field order is the order of the JSON form.
struct CardView {
  std::string name;  // never blank: a blank stored name reads as kUnnamed
  std::string nickname;
  std::string description;
  std::string personality;
  std::string scenario;
  std::string first_mes;
  std::string mes_example;
  std::string creator_notes;
  std::string system_prompt;
  std::string post_history_instructions;
  std::vector<std::string> alternate_greetings;
  std::vector<std::string> group_only_greetings;
  std::vector<std::string> tags;
  std::string creator;
  std::string character_version;
  // One entry per element of the stored entries array, in array order, so
  // a position here is a position there (write-back relies on it).
  std::vector<LoreEntry> lore;
};

// (segment path, text) as produced by `segments`.
using Segment = std::pair<std::string, std::string>;

// Translations of one language, keyed by segment path.
using Translations = std::map<std::string, std::string>;

struct ExportPair {
  Json v3;
  Json v2;
};

// --- reading --------------------------------------------------------------

// The string elements of an array, in order; empty for anything else.
[[nodiscard]] std::vector<std::string> string_array(const Json& value);

[[nodiscard]] CardView view_from_raw(const Json& card);

// The nickname when it is not blank, else the name; untrimmed.
[[nodiscard]] std::string display_name(const CardView& view);

// The non-blank texts, trimmed, by segment path: the nine plain fields
// ("name" always first), then "altGreeting:i", "groupGreeting:i", and per
// lore entry "lore:i:content" then "lore:i:key:j". Positions count blank
// elements too.
[[nodiscard]] std::vector<Segment> segments(const CardView& view);

// A copy with every text that has a non-blank translation replaced by it,
// as stored. Paths that name nothing change nothing; list lengths and the
// untranslated fields (nickname, tags, creator, characterVersion, lore
// flags and names) never change.
[[nodiscard]] CardView overlay(const CardView& view, const Translations& translations);

// The form sent to the front end: the sixteen camelCase keys in field order,
// "lore" as objects with the six LoreEntry keys in field order.
[[nodiscard]] OrderedJson to_json(const LoreEntry& entry);
[[nodiscard]] OrderedJson to_json(const CardView& view);
// The keys of CardView and LoreEntry, for the command contract.
[[nodiscard]] std::vector<models::RecordKeys> describe_records();

// --- writing --------------------------------------------------------------

// Sets one text by segment path: "name", "nickname", "description",
// "personality", "scenario", "first_mes", "mes_example", "creator_notes",
// "system_prompt", "post_history_instructions", "altGreeting:N",
// "groupGreeting:N". A card without an object "data" gets one copied from
// its top level and is marked V3; a card that has one keeps its marks. On
// error the card may already hold that normalisation; callers drop it.
[[nodiscard]] std::expected<void, std::string> set_text(Json& card, std::string_view path, std::string_view text);

// A copy of the card with the view written into "data" and marked V3.
// Stored lore entries get only their content and keys from the view.
[[nodiscard]] Json apply_to_raw(const Json& card, const CardView& view);

// The V3 card (apply_to_raw) and a V2 copy without the V3-only members.
// In both, V1 fields that the card keeps at its top level are refreshed
// from "data". Both have their lorebooks completed for strict readers: a
// missing "extensions" of the book or of an entry becomes an empty object,
// a missing "enabled" of an entry true and a missing "insertion_order" the
// entry's index; in the V3 card a missing "use_regex" also becomes false.
[[nodiscard]] ExportPair export_pair(const Json& card, const CardView& view);

}  // namespace vennic::card
