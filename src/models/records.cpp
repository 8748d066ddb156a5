/*
 * Maps record members to JSON keys through one table per record, and derives the JSON forms from
 * those tables. The list macro stamps out three functions for each listed record, forwarding to
 * the shared templates of models/record_table.h, so a new record needs both a table here and an
 * entry in that list. Stream events carry a different payload per kind and have no member table: a
 * small array of kinds gives their tag and payload key to the tree writer, the text writer and the
 * key listing alike, which keeps the three in step.
 */
#include "models/records.h"

#include "models/json_text.h"
#include "models/record_table.h"

namespace vennic::models {

// Each record's keys, in key order: the tree form, the text form, the
// ChatSettings reader and the command contract all walk these tables.
template <>
struct RecordTable<Message> {
  using R = Message;
  static constexpr std::string_view name = "Message";
  static constexpr auto fields = std::tuple{
      field("id", &R::id),
      field("role", &R::role),
      field("content", &R::content),
      field("createdAt", &R::created_at),
  };
};

template <>
struct RecordTable<ChatSettings> {
  using R = ChatSettings;
  // The name reaches callers: a value that is neither object nor array is refused with "expected
  // struct ChatSettings".
  static constexpr std::string_view name = "ChatSettings";
  // Order matters twice here, for the keys written and for reading an array by position:
  // ["m","long",5] fills model, replyLength and maxTokens. Moving an entry changes what such an
  // array means, and adding one raises the longest array accepted, now seven elements.
  static constexpr auto fields = std::tuple{
      field("model", &R::model),
      field("replyLength", &R::reply_length),
      field("maxTokens", &R::max_tokens),
      field("userName", &R::user_name),
      field("userAge", &R::user_age),
      field("userDescription", &R::user_description),
      field("authorNote", &R::author_note),
  };
};

template <>
struct RecordTable<ChatSummary> {
  using R = ChatSummary;
  static constexpr std::string_view name = "ChatSummary";
  static constexpr auto fields = std::tuple{
      field("id", &R::id),
      field("characterId", &R::character_id),
      field("title", &R::title),
      field("characterName", &R::character_name),
      field("avatar", &R::avatar),
      field("updatedAt", &R::updated_at),
      field("lastMessage", &R::last_message),
      field("pinned", &R::pinned),
      field("greetingIndex", &R::greeting_index),
  };
};

template <>
struct RecordTable<CharacterSummary> {
  using R = CharacterSummary;
  static constexpr std::string_view name = "CharacterSummary";
  static constexpr auto fields = std::tuple{
      field("id", &R::id),
      field("name", &R::name),
      field("avatar", &R::avatar),
      field("tags", &R::tags),
      field("specVersion", &R::spec_version),
      field("nsfw", &R::nsfw),
      field("translatedLangs", &R::translated_langs),
      field("greetingCount", &R::greeting_count),
      field("createdAt", &R::created_at),
  };
};

template <>
struct RecordTable<AiEditInfo> {
  using R = AiEditInfo;
  static constexpr std::string_view name = "AiEditInfo";
  static constexpr auto fields = std::tuple{
      field("eligible", &R::eligible),
      field("reason", &R::reason),
  };
};

template <>
struct RecordTable<CharacterDetail> {
  using R = CharacterDetail;
  static constexpr std::string_view name = "CharacterDetail";
  // The card member is already a JSON tree, so its inner keys follow that tree's own order and not
  // a table. The aiEdit entry nests a record written through its own table.
  static constexpr auto fields = std::tuple{
      field("id", &R::id),
      field("name", &R::name),
      field("avatar", &R::avatar),
      field("specVersion", &R::spec_version),
      field("nsfw", &R::nsfw),
      field("card", &R::card),
      field("translations", &R::translations),
      field("translatedLangs", &R::translated_langs),
      field("greetingCount", &R::greeting_count),
      field("createdAt", &R::created_at),
      field("aiEdit", &R::ai_edit),
  };
};

template <>
struct RecordTable<ChatDetail> {
  using R = ChatDetail;
  static constexpr std::string_view name = "ChatDetail";
  // All four values are records or a list of records, so a key added to one of their tables shows
  // up inside this object as well.
  static constexpr auto fields = std::tuple{
      field("chat", &R::chat),
      field("character", &R::character),
      field("messages", &R::messages),
      field("settings", &R::settings),
  };
};

template <>
struct RecordTable<ImportOutcome> {
  using R = ImportOutcome;
  static constexpr std::string_view name = "ImportOutcome";
  static constexpr auto fields = std::tuple{
      field("fileName", &R::file_name),
      field("character", &R::character),
      field("duplicate", &R::duplicate),
      field("error", &R::error),
  };
};

template <>
struct RecordTable<DefaultPrompts> {
  using R = DefaultPrompts;
  static constexpr std::string_view name = "DefaultPrompts";
  static constexpr auto fields = std::tuple{
      field("rules", &R::rules),
      field("voice", &R::voice),
      field("style", &R::style),
  };
};

template <>
struct RecordTable<SecurityStatus> {
  using R = SecurityStatus;
  static constexpr std::string_view name = "SecurityStatus";
  static constexpr auto fields = std::tuple{
      field("pinEnabled", &R::pin_enabled),
      field("locked", &R::locked),
  };
};

template <>
struct RecordTable<ModelInfo> {
  using R = ModelInfo;
  static constexpr std::string_view name = "ModelInfo";
  static constexpr auto fields = std::tuple{
      field("id", &R::id),
      field("ownedBy", &R::owned_by),
  };
};

template <>
struct RecordTable<Progress> {
  using R = Progress;
  static constexpr std::string_view name = "Progress";
  static constexpr auto fields = std::tuple{
      field("characterId", &R::character_id),
      field("done", &R::done),
      field("total", &R::total),
  };
};

namespace {

// A stream event is a tagged union: "type" first, then the keys of its kind.
struct StreamEventKind {
  StreamEvent::Kind kind;
  std::string_view type;
  // Done and Error share the key "message", but Done puts a whole Message object under it and
  // Error a plain string; readers must look at "type" first.
  std::string_view key;  // empty: no key but "type"
};
// Keep Cancelled at index 3, because kind_of falls back to that position by number.
constexpr StreamEventKind kStreamEventKinds[] = {
    {StreamEvent::Kind::Delta, "delta", "text"},
    {StreamEvent::Kind::Done, "done", "message"},
    {StreamEvent::Kind::Error, "error", "message"},
    {StreamEvent::Kind::Cancelled, "cancelled", ""},
};

// Returns a reference into the static array, so callers may hold it for as long as they like.
const StreamEventKind& kind_of(const StreamEvent& e) {
  for (const auto& k : kStreamEventKinds)
    if (k.kind == e.kind) return k;
  // Reached only when the kind matches no row; the event is then written with the tag "cancelled"
  // and no payload.
  return kStreamEventKinds[3];
}

}  // namespace

OrderedJson to_json(const StreamEvent& v) {
  const auto& k = kind_of(v);
  OrderedJson o = OrderedJson::object();
  o["type"] = std::string(k.type);
  // Done is tested first because its payload is the nested record; the remaining kinds with a key
  // carry text, and Cancelled, whose key is empty, ends with "type" alone.
  if (v.kind == StreamEvent::Kind::Done) {
    o[std::string(k.key)] = to_json(v.message);
  } else if (!k.key.empty()) {
    o[std::string(k.key)] = v.text;
  }
  return o;
}

// Must yield the same bytes as dumping the to_json tree, so a change to keys, their order or the
// payload choice belongs in both functions. Text is appended to whatever the buffer already holds.
void append_json(std::string& out, const StreamEvent& v) {
  const auto& k = kind_of(v);
  out += R"({"type":)";
  json::append_string(out, k.type);
  if (!k.key.empty()) {
    out.push_back(',');
    json::append_string(out, k.key);
    out.push_back(':');
    if (v.kind == StreamEvent::Kind::Done) {
      append_json(out, v.message);
    } else {
      json::append_string(out, v.text);
    }
  }
  out.push_back('}');
}

std::size_t json_size_hint(const StreamEvent& v) {
  // The 32 covers the fixed characters around the payload: {"type":"error","message":} comes to
  // 27, the longest of the four kinds. For Done the nested message's own estimate is added.
  return 32 + json::string_size_hint(v.text) + (v.kind == StreamEvent::Kind::Done ? json_size_hint(v.message) : 0);
}

// An empty string stays "" in the result; only an absent value becomes null.
OrderedJson optional_string(const std::optional<std::string>& v) { return v ? OrderedJson(*v) : OrderedJson(nullptr); }

// Expanded below the tables on purpose: a RecordTable specialization has to be declared before
// anything instantiates it. Each expansion defines the three overloads the header declares for
// that record.
#define VENNIC_RECORD_FORMS(T)                                              \
  OrderedJson to_json(const T& v) { return record_tree(v); }                \
  void append_json(std::string& out, const T& v) { append_record(out, v); } \
  std::size_t json_size_hint(const T& v) { return record_size_hint(v); }

VENNIC_TABLE_RECORDS(VENNIC_RECORD_FORMS)

#undef VENNIC_RECORD_FORMS

std::expected<ChatSettings, std::string> read_chat_settings(const Json& v) { return read_record<ChatSettings>(v); }

std::vector<RecordKeys> describe_records() {
  std::vector<RecordKeys> out;
#define VENNIC_DESCRIBE(T) out.push_back(describe_record<T>());
  VENNIC_TABLE_RECORDS(VENNIC_DESCRIBE)
#undef VENNIC_DESCRIBE
  return out;
}

// Built from the same array the writers use: delta gives the keys "type" and "text", while
// cancelled gives "type" alone.
std::vector<RecordKeys> stream_event_kinds() {
  std::vector<RecordKeys> out;
  for (const auto& k : kStreamEventKinds) {
    RecordKeys kind{std::string(k.type), {"type"}};
    if (!k.key.empty()) kind.keys.emplace_back(k.key);
    out.push_back(std::move(kind));
  }
  return out;
}

}  // namespace vennic::models
