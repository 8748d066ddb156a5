#include "models/records.h"

#include <array>

#include <fmt/format.h>

namespace vennic::models {

OrderedJson optional_string(const std::optional<std::string>& v) { return v ? OrderedJson(*v) : OrderedJson(nullptr); }

OrderedJson string_list(const std::vector<std::string>& v) {
  OrderedJson a = OrderedJson::array();
  for (const auto& s : v) a.push_back(s);
  return a;
}

OrderedJson to_json(const Message& v) {
  OrderedJson j = OrderedJson::object();
  j["id"] = v.id;
  j["role"] = v.role;
  j["content"] = v.content;
  j["createdAt"] = v.created_at;
  return j;
}

OrderedJson to_json(const ChatSettings& v) {
  OrderedJson j = OrderedJson::object();
  j["model"] = v.model;
  j["replyLength"] = v.reply_length;
  j["maxTokens"] = v.max_tokens;
  j["userName"] = v.user_name;
  j["userAge"] = v.user_age;
  j["userDescription"] = v.user_description;
  j["authorNote"] = v.author_note;
  return j;
}

OrderedJson to_json(const ChatSummary& v) {
  OrderedJson j = OrderedJson::object();
  j["id"] = v.id;
  j["characterId"] = v.character_id;
  j["title"] = v.title;
  j["characterName"] = v.character_name;
  j["avatar"] = optional_string(v.avatar);
  j["updatedAt"] = v.updated_at;
  j["lastMessage"] = v.last_message;
  j["pinned"] = v.pinned;
  j["greetingIndex"] = v.greeting_index;
  return j;
}

OrderedJson to_json(const CharacterSummary& v) {
  OrderedJson j = OrderedJson::object();
  j["id"] = v.id;
  j["name"] = v.name;
  j["avatar"] = optional_string(v.avatar);
  j["tags"] = string_list(v.tags);
  j["specVersion"] = v.spec_version;
  j["nsfw"] = v.nsfw;
  j["translatedLangs"] = string_list(v.translated_langs);
  j["greetingCount"] = v.greeting_count;
  j["createdAt"] = v.created_at;
  return j;
}

OrderedJson to_json(const AiEditInfo& v) {
  OrderedJson j = OrderedJson::object();
  j["eligible"] = v.eligible;
  j["reason"] = v.reason;
  return j;
}

OrderedJson to_json(const CharacterDetail& v) {
  OrderedJson j = OrderedJson::object();
  j["id"] = v.id;
  j["name"] = v.name;
  j["avatar"] = optional_string(v.avatar);
  j["specVersion"] = v.spec_version;
  j["nsfw"] = v.nsfw;
  j["card"] = v.card;
  OrderedJson tr = OrderedJson::object();
  for (const auto& [lang, paths] : v.translations) {
    OrderedJson inner = OrderedJson::object();
    for (const auto& [path, text] : paths) inner[path] = text;
    tr[lang] = std::move(inner);
  }
  j["translations"] = std::move(tr);
  j["translatedLangs"] = string_list(v.translated_langs);
  j["greetingCount"] = v.greeting_count;
  j["createdAt"] = v.created_at;
  j["aiEdit"] = to_json(v.ai_edit);
  return j;
}

OrderedJson to_json(const ChatDetail& v) {
  OrderedJson j = OrderedJson::object();
  j["chat"] = to_json(v.chat);
  j["character"] = to_json(v.character);
  j["messages"] = to_json(v.messages);
  j["settings"] = to_json(v.settings);
  return j;
}

OrderedJson to_json(const ImportOutcome& v) {
  OrderedJson j = OrderedJson::object();
  j["fileName"] = v.file_name;
  j["character"] = v.character ? to_json(*v.character) : OrderedJson(nullptr);
  j["duplicate"] = v.duplicate;
  j["error"] = optional_string(v.error);
  return j;
}

OrderedJson to_json(const DefaultPrompts& v) {
  OrderedJson j = OrderedJson::object();
  j["rules"] = v.rules;
  j["voice"] = v.voice;
  j["style"] = v.style;
  return j;
}

OrderedJson to_json(const SecurityStatus& v) {
  OrderedJson j = OrderedJson::object();
  j["pinEnabled"] = v.pin_enabled;
  j["locked"] = v.locked;
  return j;
}

OrderedJson to_json(const ModelInfo& v) {
  OrderedJson j = OrderedJson::object();
  j["id"] = v.id;
  j["ownedBy"] = optional_string(v.owned_by);
  return j;
}

OrderedJson to_json(const Progress& v) {
  OrderedJson j = OrderedJson::object();
  j["characterId"] = v.character_id;
  j["done"] = v.done;
  j["total"] = v.total;
  return j;
}

OrderedJson to_json(const StreamEvent& v) {
  OrderedJson j = OrderedJson::object();
  switch (v.kind) {
    case StreamEvent::Kind::Delta:
      j["type"] = "delta";
      j["text"] = v.text;
      break;
    case StreamEvent::Kind::Done:
      j["type"] = "done";
      j["message"] = to_json(v.message);
      break;
    case StreamEvent::Kind::Error:
      j["type"] = "error";
      j["message"] = v.text;
      break;
    case StreamEvent::Kind::Cancelled:
      j["type"] = "cancelled";
      break;
  }
  return j;
}

std::expected<ChatSettings, std::string> read_chat_settings(const Json& v) {
  static constexpr std::array<const char*, 7> kKeys = {"model",   "replyLength",     "maxTokens", "userName",
                                                       "userAge", "userDescription", "authorNote"};
  ChatSettings s;
  auto assign = [&s](std::size_t index, const Json& value) -> std::expected<void, std::string> {
    if (index == 2) {
      auto n = json::read_u32(value);
      if (!n) return std::unexpected(n.error());
      s.max_tokens = *n;
      return {};
    }
    auto t = json::read_string(value);
    if (!t) return std::unexpected(t.error());
    std::string* fields[] = {&s.model, &s.reply_length, nullptr, &s.user_name,
                             &s.user_age, &s.user_description, &s.author_note};
    *fields[index] = std::move(*t);
    return {};
  };
  if (v.is_object()) {
    // Object members are visited in the object's own order; the first bad
    // one is reported.
    for (auto it = v.begin(); it != v.end(); ++it) {
      for (std::size_t k = 0; k < kKeys.size(); ++k) {
        if (it.key() == kKeys[k]) {
          if (auto r = assign(k, it.value()); !r) return std::unexpected(r.error());
        }
      }
    }
    return s;
  }
  if (v.is_array()) {
    if (v.size() > kKeys.size())
      return std::unexpected(fmt::format("invalid length {}, expected fewer elements in array", v.size()));
    for (std::size_t k = 0; k < v.size(); ++k)
      if (auto r = assign(k, v[k]); !r) return std::unexpected(r.error());
    return s;
  }
  return std::unexpected(json::invalid_type(v, "struct ChatSettings"));
}

}  // namespace vennic::models
