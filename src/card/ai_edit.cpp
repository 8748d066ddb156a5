/*
 * Decides whether a card can go to the AI editor and builds the editing context if it can.
 * ai_edit_context first refuses content the draft has no place for, then splits the generated
 * header off the description. The gender and age read there are what the system prompt is checked
 * against, and the size limit is applied last, to the body without its header.
 */
#include "card/ai_edit.h"

#include <charconv>

#include <fmt/format.h>

#include "models/utf8.h"

namespace vennic::card {
namespace {

constexpr std::string_view kHeaderStart = "Пол: ";
constexpr std::string_view kAgeMark = ".\nВозраст: ";
constexpr std::string_view kBodyMark = ".\n\n";

// Drops "\r" only before "\n", so a lone "\r" stays. The header marks contain bare "\n" and would
// not match a description with "\r\n" line ends.
std::string normalise_line_ends(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
    out.push_back(s[i]);
  }
  return out;
}

std::optional<std::uint32_t> parse_age(std::string_view s) {
  // std::from_chars takes no leading plus, so one is removed here; a second one fails the digit
  // test below. "+30" gives 30, while "4294967296" overflows and gives nothing.
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  for (char c : s)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint32_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

std::string_view gender_word(std::string_view gender) { return gender == "male" ? kGenderWordMale : kGenderWordFemale; }

std::optional<GeneratedHeader> strip_generated_description(std::string_view description) {
  const std::string text = normalise_line_ends(utf8::trim_start(description));
  const std::string_view t(text);
  if (!t.starts_with(kHeaderStart)) return std::nullopt;
  const std::size_t age_at = t.find(kAgeMark, kHeaderStart.size());
  if (age_at == std::string_view::npos) return std::nullopt;
  const std::string_view word = utf8::trim(t.substr(kHeaderStart.size(), age_at - kHeaderStart.size()));
  GeneratedHeader h;
  if (word == kGenderWordMale) {
    h.gender = "male";
  } else if (word == kGenderWordFemale) {
    h.gender = "female";
  } else {
    return std::nullopt;
  }
  const std::size_t age_begin = age_at + kAgeMark.size();
  // The first mark after the age ends the header, so later ones stay in the body: "Пол:
  // мужчина.\nВозраст: 30.\n\nText" yields male, 30 and "Text".
  const std::size_t body_at = t.find(kBodyMark, age_begin);
  if (body_at == std::string_view::npos) return std::nullopt;
  const auto age = parse_age(utf8::trim(t.substr(age_begin, body_at - age_begin)));
  if (!age) return std::nullopt;
  h.age = *age;
  h.body = std::string(t.substr(body_at + kBodyMark.size()));
  return h;
}

bool system_prompt_is_generated(std::string_view prompt, std::string_view gender, std::uint32_t age) {
  const std::string_view p = utf8::trim(prompt);
  if (p.empty()) return true;
  constexpr std::string_view kStart = "Ты — ";
  // Repeats kGeneratedSystemPromptTemplate from the end of the name onwards, so the two texts must
  // change together.
  const std::string tail =
      fmt::format(", {}, тебе {} лет. Оставайся в роли и никогда не упоминай, что ты ИИ.", gender_word(gender), age);
  // The size test keeps the start and the tail from sharing bytes; whatever lies between them
  // passes as the name, even nothing.
  return p.size() >= kStart.size() + tail.size() && p.starts_with(kStart) && p.ends_with(tail);
}

std::size_t ai_edit_char_count(const card::CardView& view, std::string_view body) {
  std::size_t n = utf8::count(view.name) + utf8::count(body) + utf8::count(view.personality) +
                  utf8::count(view.scenario) + utf8::count(view.first_mes);
  for (const auto& g : view.alternate_greetings) n += utf8::count(g);
  for (const auto& t : view.tags) n += utf8::count(t);
  return n;
}

std::expected<AiEditContext, std::string> ai_edit_context(const card::CardView& view) {
  const auto refuse = [](std::string_view text) { return std::unexpected(std::string(text)); };
  // The order of these tests decides which text a card with several obstacles gets.
  if (!view.lore.empty()) return refuse(kRefuseLore);
  if (!utf8::is_blank(view.mes_example)) return refuse(kRefuseExample);
  if (!utf8::is_blank(view.post_history_instructions)) return refuse(kRefusePostHistory);
  if (!view.group_only_greetings.empty()) return refuse(kRefuseGroupGreetings);
  if (utf8::is_blank(view.first_mes)) return refuse(kRefuseNoFirstMessage);

  AiEditContext ctx;
  const auto header = strip_generated_description(view.description);
  if (header) {
    ctx.body = header->body;
    ctx.gender = header->gender;
    ctx.age = header->age;
  } else {
    ctx.body = std::string(utf8::trim(view.description));
  }
  // Without a header there is no gender or age to compare, so only a blank prompt passes. With a
  // header of age 30, a prompt saying 31 is refused.
  if (!utf8::is_blank(view.system_prompt) &&
      (!header || !system_prompt_is_generated(view.system_prompt, header->gender, header->age)))
    return refuse(kRefuseSystemPrompt);

  ctx.char_count = ai_edit_char_count(view, ctx.body);
  // A count of exactly 10000 passes; 10001 is refused.
  if (ctx.char_count > kAiEditCharLimit)
    return std::unexpected(fmt::format(kRefuseTooLarge, ctx.char_count, kAiEditCharLimit));
  return ctx;
}

}  // namespace vennic::card
