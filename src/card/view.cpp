/*
 * Reads stored card JSON into a CardView and derives trimmed segments, translated copies and the
 * front-end JSON from it. Reading goes through small lookups that answer null or a default for
 * whatever is absent or wrongly typed, so view_from_raw has no failure path. A single walk,
 * for_each_text, builds the segment paths for both segments and overlay, so a path given out by
 * one is found again by the other. The record tables come first because to_json and
 * describe_records are generated from them, and a specialisation must be declared before its first
 * use.
 */
#include <limits>

#include "card/card.h"
#include "models/record_table.h"
#include "models/utf8.h"

// The view's JSON form (camelCase keys, in key order).
template <>
struct vennic::models::RecordTable<vennic::card::LoreEntry> {
  using R = vennic::card::LoreEntry;
  static constexpr std::string_view name = "LoreEntry";
  // The order here is the order of the keys in the output. The names are those of the front end,
  // not of the stored card: insertionOrder here is insertion_order there.
  static constexpr auto fields = std::tuple{
      field("keys", &R::keys),       field("content", &R::content),
      field("enabled", &R::enabled), field("insertionOrder", &R::insertion_order),
      field("name", &R::name),       field("comment", &R::comment),
  };
};

// The lore field holds LoreEntry records, which have their own table above. A field added to
// CardView stays out of the JSON form until it is listed here.
template <>
struct vennic::models::RecordTable<vennic::card::CardView> {
  using R = vennic::card::CardView;
  static constexpr std::string_view name = "CardView";
  static constexpr auto fields = std::tuple{
      field("name", &R::name),
      field("nickname", &R::nickname),
      field("description", &R::description),
      field("personality", &R::personality),
      field("scenario", &R::scenario),
      field("firstMes", &R::first_mes),
      field("mesExample", &R::mes_example),
      field("creatorNotes", &R::creator_notes),
      field("systemPrompt", &R::system_prompt),
      field("postHistoryInstructions", &R::post_history_instructions),
      field("alternateGreetings", &R::alternate_greetings),
      field("groupOnlyGreetings", &R::group_only_greetings),
      field("tags", &R::tags),
      field("creator", &R::creator),
      field("characterVersion", &R::character_version),
      field("lore", &R::lore),
  };
};

namespace vennic::card {
namespace {

// Returns a reference into the object, or to one shared null that outlives the call. As null is
// not an object, lookups can be nested without checks between them: a missing book gives null, and
// its entries give null again. The result must not outlive the object passed in.
const Json& member(const Json& object, std::string_view key) {
  static const Json kNull;
  if (!object.is_object()) return kNull;
  const auto it = object.find(key);
  return it == object.end() ? kNull : *it;
}

// A value of another type reads as empty text: a stored 5 gives "", not "5".
std::string text_of(const Json& object, std::string_view key) {
  const Json& v = member(object, key);
  return v.is_string() ? v.get<std::string>() : std::string();
}

// Only an integer that fits i64 counts; 10.0, 1e2 and values past i64 read
// as the default.
std::int64_t insertion_order_of(const Json& entry) {
  const Json& v = member(entry, "insertion_order");
  // is_number_integer is also true for unsigned values, so those are left to the range check
  // below. 9223372036854775807 passes it, while one more falls through to the default of 100.
  // Floats match neither branch.
  if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return static_cast<std::int64_t>(u);
  }
  return kDefaultInsertionOrder;
}

// An element that is not an object gives a default entry, since every lookup in it answers null.
LoreEntry lore_entry_of(const Json& entry) {
  LoreEntry e;
  e.keys = string_array(member(entry, "keys"));
  e.content = text_of(entry, "content");
  if (const Json& enabled = member(entry, "enabled"); enabled.is_boolean()) e.enabled = enabled.get<bool>();
  e.insertion_order = insertion_order_of(entry);
  e.name = text_of(entry, "name");
  e.comment = text_of(entry, "comment");
  return e;
}

// The nine plain texts by their segment path (the card's own JSON keys).
template <class View, class Fn>
void for_each_plain(View& v, Fn&& fn) {
  // Nickname, tags and creator are absent, which is what keeps them out of segments and
  // translations.
  fn("name", v.name);
  fn("description", v.description);
  fn("personality", v.personality);
  fn("scenario", v.scenario);
  fn("first_mes", v.first_mes);
  fn("mes_example", v.mes_example);
  fn("creator_notes", v.creator_notes);
  fn("system_prompt", v.system_prompt);
  fn("post_history_instructions", v.post_history_instructions);
}

// Every translatable text of the view with its segment path, in segment
// order, blank ones included.
template <class View, class Fn>
void for_each_text(View& v, Fn&& fn) {
  // The view may be const, as in segments, or not, as in overlay, which writes through the text
  // reference. The path is passed as a temporary, so a callback can take it by value and move it.
  for_each_plain(v, [&](std::string_view path, auto& text) { fn(std::string(path), text); });
  // The index counts blank greetings too: with {"", "hi"}, "hi" is altGreeting:1 even though
  // segments drops the first.
  for (std::size_t i = 0; i < v.alternate_greetings.size(); ++i)
    fn("altGreeting:" + std::to_string(i), v.alternate_greetings[i]);
  for (std::size_t i = 0; i < v.group_only_greetings.size(); ++i)
    fn("groupGreeting:" + std::to_string(i), v.group_only_greetings[i]);
  for (std::size_t i = 0; i < v.lore.size(); ++i) {
    const std::string prefix = "lore:" + std::to_string(i);
    fn(prefix + ":content", v.lore[i].content);
    for (std::size_t j = 0; j < v.lore[i].keys.size(); ++j) fn(prefix + ":key:" + std::to_string(j), v.lore[i].keys[j]);
  }
}

}  // namespace

std::vector<std::string> string_array(const Json& value) {
  std::vector<std::string> out;
  if (!value.is_array()) return out;
  // Elements that are not strings are dropped and later ones move up: ["a", 1, null, "b"] gives
  // {"a", "b"}.
  for (const auto& element : value)
    if (element.is_string()) out.push_back(element.get<std::string>());
  return out;
}

CardView view_from_raw(const Json& card) {
  // "data" decides even when it is not an object: such a card reads as all
  // defaults rather than falling back to its top level.
  const Json& source = card.is_object() && card.contains("data") ? *card.find("data") : card;

  CardView v;
  v.name = text_of(source, "name");
  // Only a blank name is replaced; " Mira " keeps its spaces.
  if (utf8::is_blank(v.name)) v.name = kUnnamed;
  v.nickname = text_of(source, "nickname");
  v.description = text_of(source, "description");
  v.personality = text_of(source, "personality");
  v.scenario = text_of(source, "scenario");
  v.first_mes = text_of(source, "first_mes");
  v.mes_example = text_of(source, "mes_example");
  v.creator_notes = text_of(source, "creator_notes");
  v.system_prompt = text_of(source, "system_prompt");
  v.post_history_instructions = text_of(source, "post_history_instructions");
  v.alternate_greetings = string_array(member(source, "alternate_greetings"));
  v.group_only_greetings = string_array(member(source, "group_only_greetings"));
  v.tags = string_array(member(source, "tags"));
  v.creator = text_of(source, "creator");
  v.character_version = text_of(source, "character_version");

  const Json& entries = member(member(source, "character_book"), "entries");
  if (entries.is_array()) {
    v.lore.reserve(entries.size());
    // Texts, nulls and other odd elements get an entry too. Skipping one would shift those after
    // it, and write_lore would then put their texts into the wrong stored entries.
    for (const auto& entry : entries) v.lore.push_back(lore_entry_of(entry));
  }
  return v;
}

std::string display_name(const CardView& view) { return utf8::is_blank(view.nickname) ? view.name : view.nickname; }

std::vector<Segment> segments(const CardView& view) {
  std::vector<Segment> out;
  for_each_text(view, [&](std::string path, const std::string& text) {
    if (!utf8::is_blank(text)) out.emplace_back(std::move(path), std::string(utf8::trim(text)));
  });
  return out;
}

CardView overlay(const CardView& view, const Translations& translations) {
  CardView out = view;
  if (translations.empty()) return out;
  // The walk goes over the texts and not over the translations, so a path past the end of a list
  // is never looked up. A text that is blank in the card is replaced as well when its path has a
  // translation.
  for_each_text(out, [&](const std::string& path, std::string& text) {
    const auto it = translations.find(path);
    if (it != translations.end() && !utf8::is_blank(it->second)) text = it->second;
  });
  return out;
}

OrderedJson to_json(const LoreEntry& e) { return models::record_tree(e); }
OrderedJson to_json(const CardView& v) { return models::record_tree(v); }

std::vector<models::RecordKeys> describe_records() {
  return {models::describe_record<CardView>(), models::describe_record<LoreEntry>()};
}

}  // namespace vennic::card
