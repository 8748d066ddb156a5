// Records that cross the command boundary, and their JSON forms.
//
// Every record is sent as one compact JSON object with its keys in field
// order, camelCase; no key is ever omitted (an absent optional is null).
// Only `ChatSettings` is ever read back from JSON.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "models/json.h"

namespace vennic::models {

using json::Json;
using json::OrderedJson;

struct Message {
  std::string id;
  std::string role;  // "user" or "assistant"
  std::string content;
  std::string created_at;
};

struct ChatSettings {
  std::string model;
  std::string reply_length;
  std::uint32_t max_tokens = 0;
  std::string user_name;
  std::string user_age;
  std::string user_description;
  std::string author_note;
};

struct ChatSummary {
  std::string id;
  std::string character_id;
  std::string title;
  std::string character_name;
  std::optional<std::string> avatar;
  std::string updated_at;
  std::string last_message;
  bool pinned = false;
  std::int64_t greeting_index = 0;
};

struct CharacterSummary {
  std::string id;
  std::string name;
  std::optional<std::string> avatar;
  std::vector<std::string> tags;
  std::string spec_version;
  bool nsfw = false;
  std::vector<std::string> translated_langs;
  std::uint64_t greeting_count = 0;
  std::string created_at;
};

struct AiEditInfo {
  bool eligible = false;
  std::string reason;
};

// lang -> segment path -> text; std::map keeps both levels in byte order.
using Translations = std::map<std::string, std::map<std::string, std::string>>;

struct CharacterDetail {
  std::string id;
  std::string name;
  std::optional<std::string> avatar;
  std::string spec_version;
  bool nsfw = false;
  OrderedJson card;  // the CardView's JSON form
  Translations translations;
  std::vector<std::string> translated_langs;
  std::uint64_t greeting_count = 0;
  std::string created_at;
  AiEditInfo ai_edit;
};

struct ChatDetail {
  ChatSummary chat;
  CharacterSummary character;
  std::vector<Message> messages;
  ChatSettings settings;
};

struct ImportOutcome {
  std::string file_name;
  std::optional<CharacterSummary> character;
  bool duplicate = false;
  std::optional<std::string> error;
};

struct DefaultPrompts {
  std::string rules;
  std::string voice;
  std::string style;
};

struct SecurityStatus {
  bool pin_enabled = false;
  bool locked = false;
};

struct ModelInfo {
  std::string id;
  std::optional<std::string> owned_by;
};

struct Progress {
  std::string character_id;
  std::uint64_t done = 0;
  std::uint64_t total = 0;
};

struct StreamEvent {
  enum class Kind { Delta, Done, Error, Cancelled };
  Kind kind = Kind::Cancelled;
  std::string text;      // Delta: the piece; Error: the message
  Message message;       // Done

  static StreamEvent delta(std::string t) { return {Kind::Delta, std::move(t), {}}; }
  static StreamEvent done(Message m) { return {Kind::Done, {}, std::move(m)}; }
  static StreamEvent error(std::string t) { return {Kind::Error, std::move(t), {}}; }
  static StreamEvent cancelled() { return {Kind::Cancelled, {}, {}}; }
};

OrderedJson to_json(const Message& v);
OrderedJson to_json(const ChatSettings& v);
OrderedJson to_json(const ChatSummary& v);
OrderedJson to_json(const CharacterSummary& v);
OrderedJson to_json(const AiEditInfo& v);
OrderedJson to_json(const CharacterDetail& v);
OrderedJson to_json(const ChatDetail& v);
OrderedJson to_json(const ImportOutcome& v);
OrderedJson to_json(const DefaultPrompts& v);
OrderedJson to_json(const SecurityStatus& v);
OrderedJson to_json(const ModelInfo& v);
OrderedJson to_json(const Progress& v);
OrderedJson to_json(const StreamEvent& v);

template <class T>
OrderedJson to_json(const std::vector<T>& list) {
  OrderedJson a = OrderedJson::array();
  for (const auto& item : list) a.push_back(to_json(item));
  return a;
}

OrderedJson optional_string(const std::optional<std::string>& v);
OrderedJson string_list(const std::vector<std::string>& v);

// Reads `ChatSettings` from an object or an array (by position). The error
// is the reason text of the argument error.
[[nodiscard]] std::expected<ChatSettings, std::string> read_chat_settings(const Json& v);

}  // namespace vennic::models
