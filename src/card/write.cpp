#include <array>
#include <charconv>
#include <limits>
#include <optional>

#include "card/card.h"
#include "models/utf8.h"

namespace vennic::card {
namespace {

constexpr std::string_view kSpecV3 = "chara_card_v3";
constexpr std::string_view kSpecVersionV3 = "3.0";
constexpr std::string_view kSpecV2 = "chara_card_v2";
constexpr std::string_view kSpecVersionV2 = "2.0";

constexpr std::string_view kAltGreetingPrefix = "altGreeting:";
constexpr std::string_view kGroupGreetingPrefix = "groupGreeting:";

constexpr std::array<std::string_view, 10> kEditablePlainPaths = {
    "name",      "nickname",    "description",   "personality",   "scenario",
    "first_mes", "mes_example", "creator_notes", "system_prompt", "post_history_instructions"};

// Members only V3 readers know; the V2 copy of an export drops them.
constexpr std::array<std::string_view, 7> kV3OnlyMembers = {
    "nickname",      "creator_notes_multilingual", "source", "assets", "group_only_greetings",
    "creation_date", "modification_date"};

// The fields of a V1 card, which V1-only readers take from the top level.
constexpr std::array<std::string_view, 6> kV1Fields = {"name",     "description", "personality",
                                                       "scenario", "first_mes",   "mes_example"};

void mark(Json& root, std::string_view spec, std::string_view version) {
  root["spec"] = spec;
  root["spec_version"] = version;
}

// Gives the root an object "data": a copy of every top-level member but the
// marks, so a V1 card keeps its fields at the top and gains the copies that
// all later edits change.
void ensure_data(Json& root) {
  const auto it = root.find("data");
  if (it != root.end() && it->is_object()) return;
  Json data = Json::object();
  for (const auto& [key, value] : root.items())
    if (key != "spec" && key != "data" && key != "spec_version") data[key] = value;
  root["data"] = std::move(data);
}

// "N" or "+N": decimal digits only (leading zeros allowed), within u64.
std::optional<std::uint64_t> parse_index(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  for (const char c : s)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint64_t n = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return n;
}

std::expected<void, std::string> set_greeting(Json& data, std::string_view member_key, std::string_view corrupt_error,
                                              std::string_view index_text, std::string_view text) {
  const auto index = parse_index(index_text);
  if (!index) return std::unexpected(std::string(kBadGreetingIndex));
  auto it = data.find(member_key);
  if (it == data.end()) it = data.emplace(std::string(member_key), Json::array()).first;
  if (!it->is_array()) return std::unexpected(std::string(corrupt_error));
  Json& list = *it;
  if (*index > list.size() + kMaxGreetingGap) return std::unexpected(std::string(kBadGreetingIndex));
  while (list.size() <= *index) list.push_back("");
  list[*index] = text;
  return {};
}

Json new_book_entry(const LoreEntry& e) {
  return Json{{"keys", json::string_list<Json>(e.keys)},
              {"content", e.content},
              {"enabled", e.enabled},
              {"insertion_order", e.insertion_order},
              {"name", e.name},
              {"comment", e.comment},
              {"extensions", Json::object()}};
}

void write_lore(Json& data, const std::vector<LoreEntry>& lore) {
  const auto book = data.find("character_book");
  if (book != data.end() && book->is_object()) {
    const auto entries = book->find("entries");
    if (entries != book->end() && entries->is_array()) {
      // Only the texts go back, by position; every other member of the
      // stored entries and the book stays as it was.
      const std::size_t n = std::min(entries->size(), lore.size());
      for (std::size_t i = 0; i < n; ++i) {
        Json& entry = (*entries)[i];
        if (!entry.is_object()) continue;
        entry["content"] = lore[i].content;
        entry["keys"] = json::string_list<Json>(lore[i].keys);
      }
      return;
    }
  }
  if (lore.empty()) return;
  Json entries = Json::array();
  for (const auto& e : lore) entries.push_back(new_book_entry(e));
  data["character_book"] = Json{{"entries", std::move(entries)}, {"extensions", Json::object()}};
}

}  // namespace

std::expected<void, std::string> set_text(Json& card, std::string_view path, std::string_view text) {
  if (!card.is_object()) card = Json::object();
  const auto data_it = card.find("data");
  if (data_it == card.end() || !data_it->is_object()) {
    ensure_data(card);
    mark(card, kSpecV3, kSpecVersionV3);
  }
  Json& data = card["data"];

  for (const auto plain : kEditablePlainPaths) {
    if (path == plain) {
      data[std::string(plain)] = text;
      return {};
    }
  }
  if (path.starts_with(kAltGreetingPrefix))
    return set_greeting(data, "alternate_greetings", kBadAltGreetings, path.substr(kAltGreetingPrefix.size()), text);
  if (path.starts_with(kGroupGreetingPrefix))
    return set_greeting(data, "group_only_greetings", kBadGroupGreetings, path.substr(kGroupGreetingPrefix.size()),
                        text);
  return std::unexpected(std::string(kNotEditable));
}

Json apply_to_raw(const Json& card, const CardView& view) {
  Json root = card.is_object() ? card : Json::object();
  ensure_data(root);
  Json& data = root["data"];

  data["name"] = view.name;
  data["description"] = view.description;
  data["personality"] = view.personality;
  data["scenario"] = view.scenario;
  data["first_mes"] = view.first_mes;
  data["mes_example"] = view.mes_example;
  data["creator_notes"] = view.creator_notes;
  data["system_prompt"] = view.system_prompt;
  data["post_history_instructions"] = view.post_history_instructions;
  data["alternate_greetings"] = json::string_list<Json>(view.alternate_greetings);
  data["group_only_greetings"] = json::string_list<Json>(view.group_only_greetings);
  data["tags"] = json::string_list<Json>(view.tags);
  data["creator"] = view.creator;
  data["character_version"] = view.character_version;
  if (!utf8::is_blank(view.nickname)) data["nickname"] = view.nickname;
  if (!data.contains("extensions")) data["extensions"] = Json::object();
  write_lore(data, view.lore);

  mark(root, kSpecV3, kSpecVersionV3);
  return root;
}

namespace {

// A card that keeps V1 fields at its top level (a V1 card after ensure_data,
// or a V2 card written for old readers too) gets those that exist there
// refreshed from "data", so readers that only know V1 show the same texts.
// Top-level fields the card does not have are not added.
void refresh_v1_fields(Json& root) {
  const auto data = root.find("data");
  if (data == root.end() || !data->is_object()) return;
  for (const auto key : kV1Fields) {
    const std::string k(key);
    const auto top = root.find(k);
    const auto inner = data->find(k);
    if (top != root.end() && inner != data->end()) *top = *inner;
  }
}

// Strict readers refuse a lorebook that lacks members their format asks
// for, and entries from hand-made cards often lack them: V2 and V3 ask
// "extensions" of the book and "extensions", "enabled" and
// "insertion_order" of every entry, V3 also "use_regex". Missing members
// get their neutral values (no extensions, enabled, the entry's index as
// its order, plain keys); present ones, of whatever type, stay.
void complete_book(Json& root, bool v3) {
  const auto data = root.find("data");
  if (data == root.end() || !data->is_object()) return;
  const auto book = data->find("character_book");
  if (book == data->end() || !book->is_object()) return;
  const auto entries = book->find("entries");
  if (entries == book->end() || !entries->is_array()) return;
  if (!book->contains("extensions")) (*book)["extensions"] = Json::object();
  for (std::size_t i = 0; i < entries->size(); ++i) {
    Json& entry = (*entries)[i];
    if (!entry.is_object()) continue;
    if (!entry.contains("extensions")) entry["extensions"] = Json::object();
    if (!entry.contains("enabled")) entry["enabled"] = true;
    if (!entry.contains("insertion_order")) entry["insertion_order"] = i;
    if (v3 && !entry.contains("use_regex")) entry["use_regex"] = false;
  }
}

}  // namespace

ExportPair export_pair(const Json& card, const CardView& view) {
  ExportPair pair;
  pair.v3 = apply_to_raw(card, view);
  refresh_v1_fields(pair.v3);
  pair.v2 = pair.v3;
  mark(pair.v2, kSpecV2, kSpecVersionV2);
  if (auto data = pair.v2.find("data"); data != pair.v2.end() && data->is_object())
    for (const auto key : kV3OnlyMembers) data->erase(std::string(key));
  complete_book(pair.v2, false);
  complete_book(pair.v3, true);
  return pair;
}

}  // namespace vennic::card
