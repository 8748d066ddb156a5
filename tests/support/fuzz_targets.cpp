#include "fuzz_targets.h"

#include <string_view>

#include "card/card.h"
#include "png/png.h"

namespace vennic::fuzz {
namespace {

using json::Json;

std::string dump_view(const card::CardView& v) { return json::dump(card::to_json(v)); }

}  // namespace

std::optional<std::string> png_chunks(const std::uint8_t* data, std::size_t size) {
  const png::ByteView file(data, size);
  auto chunks = png::read_chunks(file);
  if (chunks) {
    std::size_t total = 0;
    for (const auto& c : *chunks) {
      total += c.data.size() + 12;
      if (auto text = png::chunk_text(c)) {
        if (auto card = png::b64_json(*text)) (void)card::view_from_raw(*card);
      }
    }
    if (total > size) return "chunks hold more bytes than the file";
  }
  (void)png::b64_json(std::string_view(reinterpret_cast<const char*>(data), size));

  const Json v3{{"spec", "chara_card_v3"}, {"data", {{"name", "A"}}}};
  const Json v2{{"spec", "chara_card_v2"}, {"data", {{"name", "A"}}}};
  auto out = png::embed_cards(file, v3, v2);
  // A readable file fails only for want of IHDR; an unreadable one always fails.
  if (chunks && !out && out.error() != png::kNoIhdr) return "embed_cards failed on a readable file: " + out.error();
  if (!chunks && out) return "embed_cards accepted an unreadable file";
  if (out) {
    auto again = png::read_chunks(*out);
    if (!again) return "embed_cards wrote an unreadable file: " + again.error();
    int pairs = 0;
    for (const auto& c : *again) {
      if (c.type != png::kTypeText && c.type != png::kTypeZtxt && c.type != png::kTypeItxt) continue;
      auto split = png::split_nul(c.data);
      if (split && (split->keyword == png::kKeywordV3 || split->keyword == png::kKeywordV2)) ++pairs;
    }
    if (pairs != 2) return "embed_cards left " + std::to_string(pairs) + " card chunks";
    // The pair follows the first IHDR, which need not be the first chunk.
    const auto& list = *again;
    std::size_t header = 0;
    while (header < list.size() && list[header].type != png::kTypeIhdr) ++header;
    if (header + 2 >= list.size() || list[header + 1].type != png::kTypeText ||
        png::b64_json(png::chunk_text(list[header + 1]).value_or("")) != v3 ||
        png::b64_json(png::chunk_text(list[header + 2]).value_or("")) != v2)
      return "the card pair is not right after IHDR";
    auto twice = png::embed_cards(*out, v3, v2);
    if (!twice || *twice != *out) return "embed_cards is not stable on its own output";
  }
  return std::nullopt;
}

std::optional<std::string> card_view(const std::uint8_t* data, std::size_t size) {
  auto parsed = json::parse_strict(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!parsed) return std::nullopt;
  const Json& card = *parsed;

  const card::CardView view = card::view_from_raw(card);
  if (view.name.empty()) return "empty name in a view";
  (void)card::display_name(view);
  (void)json::dump(card::to_json(view));

  card::Translations translations;
  for (const auto& [path, text] : card::segments(view)) translations[path] = "t";
  translations["altGreeting:99999999999999999999"] = "t";
  const card::CardView translated = card::overlay(view, translations);
  if (translated.alternate_greetings.size() != view.alternate_greetings.size() ||
      translated.lore.size() != view.lore.size())
    return "overlay changed a list length";

  // Writing the view back and reading it again gives the same view.
  const Json written = card::apply_to_raw(card, view);
  const card::CardView reread = card::view_from_raw(written);
  // A "data" that is not an object reads as all defaults, yet writing back
  // makes the data object from the top-level members, which then read as
  // they stand (a nickname the blank view leaves in place, a top-level
  // lorebook): for such a card the written form must be the fixed point,
  // a second write-back changing nothing.
  const bool data_not_object = card.is_object() && card.contains("data") && !card.find("data")->is_object();
  if (data_not_object) {
    if (dump_view(card::view_from_raw(card::apply_to_raw(written, reread))) != dump_view(reread))
      return "apply_to_raw is not stable on a card it wrote";
  } else if (dump_view(reread) != dump_view(view)) {
    return "apply_to_raw does not round-trip the view";
  }
  const auto pair = card::export_pair(card, view);
  if (pair.v2["data"].contains("nickname") || pair.v2["data"].contains("group_only_greetings"))
    return "V2 copy kept a V3-only member";

  for (const char* path : {"name", "altGreeting:3", "groupGreeting:+0", "altGreeting:1000000", "lore:0:content"}) {
    Json edited = card;
    (void)card::set_text(edited, path, "x");
  }
  return std::nullopt;
}

}  // namespace vennic::fuzz
