// Records that cross the command boundary, and their JSON forms.
//
// Every record is sent as one compact JSON object with its keys in field
// order, camelCase; no key is ever omitted (an absent optional is null).
// Only `ChatSettings` is ever read back from JSON. Each record's keys are
// its member table in records.cpp (see models/record_table.h).
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "models/json.h"
#include "models/record_table.h"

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
  std::string text;  // Delta: the piece; Error: the message
  Message message;   // Done

  static StreamEvent delta(std::string t) { return {Kind::Delta, std::move(t), {}}; }
  static StreamEvent done(Message m) { return {Kind::Done, {}, std::move(m)}; }
  static StreamEvent error(std::string t) { return {Kind::Error, std::move(t), {}}; }
  static StreamEvent cancelled() { return {Kind::Cancelled, {}, {}}; }
};

// The records written from a member table (records.cpp), listed once: the
// declarations here, the definitions and the command contract's list of
// records all expand this list.
#define VENNIC_TABLE_RECORDS(X) \
  X(Message)                    \
  X(ChatSettings)               \
  X(ChatSummary)                \
  X(CharacterSummary)           \
  X(AiEditInfo)                 \
  X(CharacterDetail)            \
  X(ChatDetail)                 \
  X(ImportOutcome)              \
  X(DefaultPrompts)             \
  X(SecurityStatus)             \
  X(ModelInfo)                  \
  X(Progress)

// Each record has a tree form (`to_json`) and a text form (`append_json`,
// the compact text of the same tree, written without building it), with
// `json_size_hint` a close estimate of the text's length. StreamEvent, a
// tagged union, has the same three, written by hand.
#define VENNIC_RECORD_FORMS(T)                    \
  OrderedJson to_json(const T& v);                \
  void append_json(std::string& out, const T& v); \
  std::size_t json_size_hint(const T& v);

VENNIC_TABLE_RECORDS(VENNIC_RECORD_FORMS)
VENNIC_RECORD_FORMS(StreamEvent)

#undef VENNIC_RECORD_FORMS

// The keys of every table record, in the list's order.
[[nodiscard]] std::vector<RecordKeys> describe_records();
// The kinds of StreamEvent: its "type" value as the name, and its keys.
[[nodiscard]] std::vector<RecordKeys> stream_event_kinds();

template <class T>
OrderedJson to_json(const std::vector<T>& list) {
  OrderedJson a = OrderedJson::array();
  for (const auto& item : list) a.push_back(to_json(item));
  return a;
}

// The compact text of a list, written into one buffer sized up front.
template <class T>
std::string to_json_text(const std::vector<T>& list) {
  std::size_t n = 2;
  for (const auto& item : list) n += json_size_hint(item) + 1;
  std::string out;
  out.reserve(n + n / 64);
  out.push_back('[');
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out.push_back(',');
    append_json(out, list[i]);
  }
  out.push_back(']');
  return out;
}

template <class T>
std::string to_json_text(const T& v) {
  std::string out;
  out.reserve(json_size_hint(v) + 64);
  append_json(out, v);
  return out;
}

OrderedJson optional_string(const std::optional<std::string>& v);

// Reads `ChatSettings` from an object or an array (by position). The error
// is the reason text of the argument error.
[[nodiscard]] std::expected<ChatSettings, std::string> read_chat_settings(const Json& v);

}  // namespace vennic::models
