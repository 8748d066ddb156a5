// Strict JSON reading and the value descriptions used in argument errors.
//
// Every JSON text that comes from outside the process (command arguments,
// stored records, model answers) is parsed by `parse_strict` (card chunks by
// `parse_last_key_wins`, which differs only in repeated keys):
// it refuses a key given twice in one object, a number that is not finite
// (1e400 would otherwise become infinity and later null) and nesting deeper
// than kMaxDepth levels (deeper documents overflow the stack of recursive
// writers and destructors). Errors are texts in the form the commands show.
//
// Thread-safety: all functions are pure and may be called from any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vennic::json {

using Json = nlohmann::json;                 // sorted keys: document trees
using OrderedJson = nlohmann::ordered_json;  // field order: records sent out

inline constexpr int kMaxDepth = 128;

// The strings as a JSON array in their order (`[]` when there are none), in
// either flavour: records sent out use the default, document trees ask for Json.
template <class J = OrderedJson>
[[nodiscard]] J string_list(const std::vector<std::string>& list) {
  J a = J::array();
  for (const auto& s : list) a.push_back(s);
  return a;
}

// Parses a whole JSON text (surrounding white space allowed). The error is
// the parser's reason (with its position) or one of "duplicate key `k`",
// "number out of range", "recursion limit exceeded".
[[nodiscard]] std::expected<Json, std::string> parse_strict(std::string_view text);

// The same reader, except that a key given twice in one object keeps its
// last value, as the JSON readers of other card tools do. Only for card
// JSON from community files; everything the program owns (settings, chat
// settings, geometry, records) is read with parse_strict.
[[nodiscard]] std::expected<Json, std::string> parse_last_key_wins(std::string_view text);

// Same checks for a value that was already parsed elsewhere (for example by
// the bridge): depth and finiteness. Duplicate keys cannot be seen any more
// at that point, so callers that own the text must use parse_strict.
[[nodiscard]] std::optional<std::string> check_tree(const Json& value);

// The description of a JSON value in type errors: "null", "boolean `true`",
// "integer `5`", "floating point `2.5`", "string \"x\"", "sequence", "map".
[[nodiscard]] std::string describe(const Json& value);

// "invalid type: {found}, expected {expected}".
[[nodiscard]] std::string invalid_type(const Json& found, std::string_view expected);

// "invalid value: {found}, expected {expected}".
[[nodiscard]] std::string invalid_value(const Json& found, std::string_view expected);

// Typed readers of one JSON value. The error is the reason text above, with
// the expected descriptions "a string", "a boolean", "i64", "u32", "u64",
// "a sequence".
[[nodiscard]] std::expected<std::string, std::string> read_string(const Json& v);
[[nodiscard]] std::expected<bool, std::string> read_bool(const Json& v);
[[nodiscard]] std::expected<std::int64_t, std::string> read_i64(const Json& v);
[[nodiscard]] std::expected<std::uint32_t, std::string> read_u32(const Json& v);
[[nodiscard]] std::expected<std::uint64_t, std::string> read_u64(const Json& v);
[[nodiscard]] std::expected<double, std::string> read_f64(const Json& v);

// The message of an error document of the chat-completions protocol: the
// string at /error/message, or /error itself when that is a string (both
// forms are sent by services in the wild). Null when neither is a string.
[[nodiscard]] const std::string* error_message(const Json& doc);

// Compact text of a value; invalid UTF-8 never reaches a tree built by
// parse_strict, and texts built inside the program are replaced, not thrown.
[[nodiscard]] std::string dump(const Json& v);
[[nodiscard]] std::string dump(const OrderedJson& v);

}  // namespace vennic::json
