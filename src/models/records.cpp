#include "models/records.h"

#include <array>

#include <fmt/format.h>

#include "models/json_text.h"
#include "models/try.h"

namespace vennic::models {

namespace {

// Each record's keys, in field order, written once: the tree form and the
// text form both walk these lists, so they cannot drift apart.
template <class W>
void fields(W& w, const Message& v) {
  w.field("id", v.id);
  w.field("role", v.role);
  w.field("content", v.content);
  w.field("createdAt", v.created_at);
}

template <class W>
void fields(W& w, const ChatSettings& v) {
  w.field("model", v.model);
  w.field("replyLength", v.reply_length);
  w.field("maxTokens", std::uint64_t{v.max_tokens});
  w.field("userName", v.user_name);
  w.field("userAge", v.user_age);
  w.field("userDescription", v.user_description);
  w.field("authorNote", v.author_note);
}

template <class W>
void fields(W& w, const ChatSummary& v) {
  w.field("id", v.id);
  w.field("characterId", v.character_id);
  w.field("title", v.title);
  w.field("characterName", v.character_name);
  w.field("avatar", v.avatar);
  w.field("updatedAt", v.updated_at);
  w.field("lastMessage", v.last_message);
  w.field("pinned", v.pinned);
  w.field("greetingIndex", v.greeting_index);
}

template <class W>
void fields(W& w, const CharacterSummary& v) {
  w.field("id", v.id);
  w.field("name", v.name);
  w.field("avatar", v.avatar);
  w.field("tags", v.tags);
  w.field("specVersion", v.spec_version);
  w.field("nsfw", v.nsfw);
  w.field("translatedLangs", v.translated_langs);
  w.field("greetingCount", v.greeting_count);
  w.field("createdAt", v.created_at);
}

template <class W>
void fields(W& w, const AiEditInfo& v) {
  w.field("eligible", v.eligible);
  w.field("reason", v.reason);
}

template <class W>
void fields(W& w, const CharacterDetail& v) {
  w.field("id", v.id);
  w.field("name", v.name);
  w.field("avatar", v.avatar);
  w.field("specVersion", v.spec_version);
  w.field("nsfw", v.nsfw);
  w.field("card", v.card);
  w.field("translations", v.translations);
  w.field("translatedLangs", v.translated_langs);
  w.field("greetingCount", v.greeting_count);
  w.field("createdAt", v.created_at);
  w.field("aiEdit", v.ai_edit);
}

template <class W>
void fields(W& w, const ChatDetail& v) {
  w.field("chat", v.chat);
  w.field("character", v.character);
  w.field("messages", v.messages);
  w.field("settings", v.settings);
}

template <class W>
void fields(W& w, const ImportOutcome& v) {
  w.field("fileName", v.file_name);
  w.field("character", v.character);
  w.field("duplicate", v.duplicate);
  w.field("error", v.error);
}

template <class W>
void fields(W& w, const DefaultPrompts& v) {
  w.field("rules", v.rules);
  w.field("voice", v.voice);
  w.field("style", v.style);
}

template <class W>
void fields(W& w, const SecurityStatus& v) {
  w.field("pinEnabled", v.pin_enabled);
  w.field("locked", v.locked);
}

template <class W>
void fields(W& w, const ModelInfo& v) {
  w.field("id", v.id);
  w.field("ownedBy", v.owned_by);
}

template <class W>
void fields(W& w, const Progress& v) {
  w.field("characterId", v.character_id);
  w.field("done", v.done);
  w.field("total", v.total);
}

template <class W>
void fields(W& w, const StreamEvent& v) {
  switch (v.kind) {
    case StreamEvent::Kind::Delta:
      w.field("type", std::string_view("delta"));
      w.field("text", v.text);
      break;
    case StreamEvent::Kind::Done:
      w.field("type", std::string_view("done"));
      w.field("message", v.message);
      break;
    case StreamEvent::Kind::Error:
      w.field("type", std::string_view("error"));
      w.field("message", v.text);
      break;
    case StreamEvent::Kind::Cancelled:
      w.field("type", std::string_view("cancelled"));
      break;
  }
}

// --- tree form ------------------------------------------------------------

struct TreeWriter;
OrderedJson tree(std::string_view v) { return std::string(v); }
OrderedJson tree(const std::string& v) { return v; }
OrderedJson tree(bool v) { return v; }
OrderedJson tree(std::uint64_t v) { return v; }
OrderedJson tree(std::int64_t v) { return v; }
OrderedJson tree(const OrderedJson& v) { return v; }
OrderedJson tree(const std::vector<std::string>& v) { return json::string_list(v); }
OrderedJson tree(const Translations& v) {
  OrderedJson tr = OrderedJson::object();
  for (const auto& [lang, paths] : v) {
    OrderedJson inner = OrderedJson::object();
    for (const auto& [path, text] : paths) inner[path] = text;
    tr[lang] = std::move(inner);
  }
  return tr;
}
template <class R>
OrderedJson tree(const R& v);
template <class R>
OrderedJson tree(const std::optional<R>& v) {
  return v ? tree(*v) : OrderedJson(nullptr);
}
template <class R>
OrderedJson tree(const std::vector<R>& v) {
  OrderedJson a = OrderedJson::array();
  for (const auto& item : v) a.push_back(tree(item));
  return a;
}

struct TreeWriter {
  OrderedJson j = OrderedJson::object();
  template <class V>
  void field(const char* key, const V& v) {
    j[key] = tree(v);
  }
};

template <class R>
OrderedJson tree(const R& v) {
  TreeWriter w;
  fields(w, v);
  return std::move(w.j);
}

// --- text form ------------------------------------------------------------

void text(std::string& out, std::string_view v) { json::append_string(out, v); }
void text(std::string& out, const std::string& v) { json::append_string(out, v); }
void text(std::string& out, bool v) { out += v ? "true" : "false"; }
void text(std::string& out, std::uint64_t v) { out += std::to_string(v); }
void text(std::string& out, std::int64_t v) { out += std::to_string(v); }
void text(std::string& out, const OrderedJson& v) { out += json::dump(v); }
void text(std::string& out, const Translations& v) { out += json::dump(tree(v)); }
template <class R>
void text(std::string& out, const R& v);
template <class R>
void text(std::string& out, const std::optional<R>& v) {
  if (v) {
    text(out, *v);
  } else {
    out += "null";
  }
}
template <class R>
void text(std::string& out, const std::vector<R>& v) {
  out.push_back('[');
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i > 0) out.push_back(',');
    text(out, v[i]);
  }
  out.push_back(']');
}

struct TextWriter {
  std::string& out;
  bool first = true;
  template <class V>
  void field(const char* key, const V& v) {
    out.push_back(first ? '{' : ',');
    first = false;
    json::append_string(out, key);
    out.push_back(':');
    text(out, v);
  }
};

template <class R>
void text(std::string& out, const R& v) {
  TextWriter w{out};
  fields(w, v);
  out += w.first ? "{}" : "}";
}

// --- size of the text form, for reserving the buffer ------------------------

std::size_t size(std::string_view v) { return json::string_size_hint(v); }
std::size_t size(const std::string& v) { return json::string_size_hint(v); }
std::size_t size(bool) { return 5; }
std::size_t size(std::uint64_t) { return 20; }
std::size_t size(std::int64_t) { return 20; }
std::size_t size(const OrderedJson&) { return 64; }
std::size_t size(const Translations&) { return 64; }
template <class R>
std::size_t size(const R& v);
template <class R>
std::size_t size(const std::optional<R>& v) {
  return v ? size(*v) : 4;
}
template <class R>
std::size_t size(const std::vector<R>& v) {
  std::size_t n = 2;
  for (const auto& item : v) n += size(item) + 1;
  return n;
}

struct SizeWriter {
  std::size_t n = 2;
  template <class V>
  void field(const char* key, const V& v) {
    n += std::char_traits<char>::length(key) + 4 + size(v);
  }
};

template <class R>
std::size_t size(const R& v) {
  SizeWriter w;
  fields(w, v);
  return w.n;
}

}  // namespace

OrderedJson optional_string(const std::optional<std::string>& v) { return v ? OrderedJson(*v) : OrderedJson(nullptr); }

#define VENNIC_RECORD_FORMS(T)                                               \
  OrderedJson to_json(const T& v) { return tree(v); }                      \
  void append_json(std::string& out, const T& v) { text(out, v); }         \
  std::size_t json_size_hint(const T& v) { return size(v); }

VENNIC_RECORDS(VENNIC_RECORD_FORMS)

#undef VENNIC_RECORD_FORMS

std::expected<ChatSettings, std::string> read_chat_settings(const Json& v) {
  static constexpr std::array<const char*, 7> kKeys = {"model",   "replyLength",     "maxTokens", "userName",
                                                       "userAge", "userDescription", "authorNote"};
  ChatSettings s;
  auto assign = [&s](std::size_t index, const Json& value) -> std::expected<void, std::string> {
    if (index == 2) {
      VTRY(n, json::read_u32(value));
      s.max_tokens = n;
      return {};
    }
    VTRY(t, json::read_string(value));
    std::string* fields[] = {&s.model, &s.reply_length, nullptr, &s.user_name,
                             &s.user_age, &s.user_description, &s.author_note};
    *fields[index] = std::move(t);
    return {};
  };
  if (v.is_object()) {
    // Object members are visited in the object's own order; the first bad
    // one is reported.
    for (auto it = v.begin(); it != v.end(); ++it) {
      for (std::size_t k = 0; k < kKeys.size(); ++k) {
        if (it.key() == kKeys[k]) {
          VTRY_VOID(assign(k, it.value()));
        }
      }
    }
    return s;
  }
  if (v.is_array()) {
    if (v.size() > kKeys.size())
      return std::unexpected(fmt::format("invalid length {}, expected fewer elements in array", v.size()));
    for (std::size_t k = 0; k < v.size(); ++k)
      VTRY_VOID(assign(k, v[k]));
    return s;
  }
  return std::unexpected(json::invalid_type(v, "struct ChatSettings"));
}

}  // namespace vennic::models
