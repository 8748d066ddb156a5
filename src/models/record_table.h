// Member tables: each record's JSON keys, written once, in key order.
//
// A record is described by one specialisation of `RecordTable<R>`:
//
//   template <> struct RecordTable<Message> {
//     static constexpr std::string_view name = "Message";
//     static constexpr auto fields = std::tuple{field("id", &Message::id), ...};
//   };
//
// and everything else walks that table: the tree form (`record_tree`), the
// compact text form written without a tree (`append_record`, byte for byte
// the tree's `json::dump`), the size estimate of that text, the reader of
// the records the page sends back (`read_record`) and the list of keys the
// command contract prints (`record_keys`). So a key cannot be written under
// one name and read or described under another.
//
// Writing: compact, keys in table order, every key present (an absent
// optional as null). A member may be text, a bool, an integer of any
// width, a double, a JSON tree, a list or an optional of these, or another
// record with a table.
//
// Reading (`read_record`): an object's members are taken in the object's
// own order, unknown keys skipped, missing ones left at the record's
// default; an array is read by position (longer than the table: refused);
// anything else is refused as "struct <name>". The first bad value refuses
// the record with the value reader's reason.
//
// Thread-safety: pure functions over values.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "models/json.h"
#include "models/json_text.h"
#include "models/try.h"

namespace vennic::models {

template <class R, class T>
struct Field {
  std::string_view key;
  T R::*member;
  // Only the creator's readers look at it: a required key must be present.
  bool required = false;
};

template <class R, class T>
constexpr Field<R, T> field(std::string_view key, T R::*member, bool required = false) {
  return {key, member, required};
}

template <class R>
struct RecordTable;

template <class R>
concept TableRecord = requires {
  RecordTable<R>::name;
  RecordTable<R>::fields;
};

// Calls `fn(field)` for each field of R's table, in key order.
template <TableRecord R, class Fn>
constexpr void for_each_field(Fn&& fn) {
  std::apply([&](const auto&... f) { (fn(f), ...); }, RecordTable<R>::fields);
}

template <TableRecord R>
constexpr std::size_t field_count() {
  return std::tuple_size_v<std::remove_cvref_t<decltype(RecordTable<R>::fields)>>;
}

template <TableRecord R>
std::vector<std::string> record_keys() {
  std::vector<std::string> out;
  for_each_field<R>([&](const auto& f) { out.emplace_back(f.key); });
  return out;
}

namespace table {

using json::Json;
using json::OrderedJson;

// lang -> segment path -> text.
using NestedTexts = std::map<std::string, std::map<std::string, std::string>>;

template <class T>
concept Integer = std::is_integral_v<T> && !std::is_same_v<T, bool>;

// --- tree form ---------------------------------------------------------------

inline OrderedJson tree(const std::string& v) { return v; }
inline OrderedJson tree(std::string_view v) { return std::string(v); }
inline OrderedJson tree(bool v) { return v; }
template <Integer T>
OrderedJson tree(T v) {
  return v;
}
inline OrderedJson tree(double v) { return v; }
inline OrderedJson tree(const OrderedJson& v) { return v; }
inline OrderedJson tree(const NestedTexts& v) {
  OrderedJson out = OrderedJson::object();
  for (const auto& [outer, inner] : v) {
    OrderedJson o = OrderedJson::object();
    for (const auto& [key, text] : inner) o[key] = text;
    out[outer] = std::move(o);
  }
  return out;
}
template <class T>
OrderedJson tree(const std::optional<T>& v);
template <class T>
OrderedJson tree(const std::vector<T>& v);
template <TableRecord R>
OrderedJson tree(const R& v);

template <class T>
OrderedJson tree(const std::optional<T>& v) {
  return v ? tree(*v) : OrderedJson(nullptr);
}
template <class T>
OrderedJson tree(const std::vector<T>& v) {
  OrderedJson a = OrderedJson::array();
  for (const auto& item : v) a.push_back(tree(item));
  return a;
}
template <TableRecord R>
OrderedJson tree(const R& v) {
  OrderedJson o = OrderedJson::object();
  for_each_field<R>([&](const auto& f) { o[std::string(f.key)] = tree(v.*f.member); });
  return o;
}

// --- text form ---------------------------------------------------------------

inline void text(std::string& out, const std::string& v) { json::append_string(out, v); }
inline void text(std::string& out, std::string_view v) { json::append_string(out, v); }
inline void text(std::string& out, bool v) { out += v ? "true" : "false"; }
template <Integer T>
void text(std::string& out, T v) {
  out += std::to_string(v);
}
inline void text(std::string& out, double v) { out += json::dump(OrderedJson(v)); }
inline void text(std::string& out, const OrderedJson& v) { out += json::dump(v); }
inline void text(std::string& out, const NestedTexts& v) { out += json::dump(tree(v)); }
template <class T>
void text(std::string& out, const std::optional<T>& v);
template <class T>
void text(std::string& out, const std::vector<T>& v);
template <TableRecord R>
void text(std::string& out, const R& v);

template <class T>
void text(std::string& out, const std::optional<T>& v) {
  if (v) {
    text(out, *v);
  } else {
    out += "null";
  }
}
template <class T>
void text(std::string& out, const std::vector<T>& v) {
  out.push_back('[');
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i > 0) out.push_back(',');
    text(out, v[i]);
  }
  out.push_back(']');
}
template <TableRecord R>
void text(std::string& out, const R& v) {
  bool first = true;
  for_each_field<R>([&](const auto& f) {
    out.push_back(first ? '{' : ',');
    first = false;
    json::append_string(out, f.key);
    out.push_back(':');
    text(out, v.*f.member);
  });
  out += first ? "{}" : "}";
}

// --- size of the text form, for reserving a buffer ---------------------------

inline std::size_t size(const std::string& v) { return json::string_size_hint(v); }
inline std::size_t size(std::string_view v) { return json::string_size_hint(v); }
inline std::size_t size(bool) { return 5; }
template <Integer T>
std::size_t size(T) {
  return 20;
}
inline std::size_t size(double) { return 24; }
inline std::size_t size(const OrderedJson&) { return 64; }
inline std::size_t size(const NestedTexts&) { return 64; }
template <class T>
std::size_t size(const std::optional<T>& v);
template <class T>
std::size_t size(const std::vector<T>& v);
template <TableRecord R>
std::size_t size(const R& v);

template <class T>
std::size_t size(const std::optional<T>& v) {
  return v ? size(*v) : 4;
}
template <class T>
std::size_t size(const std::vector<T>& v) {
  std::size_t n = 2;
  for (const auto& item : v) n += size(item) + 1;
  return n;
}
template <TableRecord R>
std::size_t size(const R& v) {
  std::size_t n = 2;
  for_each_field<R>([&](const auto& f) { n += f.key.size() + 4 + size(v.*f.member); });
  return n;
}

// --- reading -----------------------------------------------------------------

inline std::expected<void, std::string> read_into(std::string& to, const Json& v) {
  VTRY(r, json::read_string(v));
  to = std::move(r);
  return {};
}
inline std::expected<void, std::string> read_into(bool& to, const Json& v) {
  VTRY(r, json::read_bool(v));
  to = r;
  return {};
}
inline std::expected<void, std::string> read_into(std::uint32_t& to, const Json& v) {
  VTRY(r, json::read_u32(v));
  to = r;
  return {};
}
inline std::expected<void, std::string> read_into(double& to, const Json& v) {
  VTRY(r, json::read_f64(v));
  to = r;
  return {};
}

}  // namespace table

template <TableRecord R>
json::OrderedJson record_tree(const R& v) {
  return table::tree(v);
}

template <TableRecord R>
void append_record(std::string& out, const R& v) {
  table::text(out, v);
}

template <TableRecord R>
std::size_t record_size_hint(const R& v) {
  return table::size(v);
}

template <TableRecord R>
std::expected<R, std::string> read_record(const json::Json& v) {
  R rec{};
  if (v.is_object()) {
    for (auto it = v.begin(); it != v.end(); ++it) {
      std::expected<void, std::string> r;
      for_each_field<R>([&](const auto& f) {
        if (r && it.key() == f.key) r = table::read_into(rec.*f.member, it.value());
      });
      if (!r) return std::unexpected(std::move(r.error()));
    }
    return rec;
  }
  if (v.is_array()) {
    if (v.size() > field_count<R>())
      return std::unexpected(fmt::format("invalid length {}, expected fewer elements in array", v.size()));
    std::size_t index = 0;
    std::expected<void, std::string> r;
    for_each_field<R>([&](const auto& f) {
      if (r && index < v.size()) r = table::read_into(rec.*f.member, v[index]);
      ++index;
    });
    if (!r) return std::unexpected(std::move(r.error()));
    return rec;
  }
  return std::unexpected(json::invalid_type(v, fmt::format("struct {}", RecordTable<R>::name)));
}

// A record's name and keys, as the command contract prints them.
struct RecordKeys {
  std::string name;
  std::vector<std::string> keys;
};

template <TableRecord R>
RecordKeys describe_record() {
  return {std::string(RecordTable<R>::name), record_keys<R>()};
}

}  // namespace vennic::models
